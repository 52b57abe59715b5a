-- The tenancy page shows the tenancy's five latest activities (created_at DESC, id): an index in
-- that order, ties included, reads those five rows and stops, where one on the time alone read and
-- sorted every row of the tenancy's history sharing the latest times (a day of rent changes and
-- payments at the same second, or a batch in one transaction). It serves every other read of a
-- tenancy's activity as the index it replaces did.
CREATE INDEX IF NOT EXISTS idx_activity_log_tenancy_latest ON activity_log (tenancy_id, created_at DESC, id);
DROP INDEX IF EXISTS idx_activity_log_tenancy;
