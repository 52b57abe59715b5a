-- A tenancy's pages read its activity (the latest first, a few rows): with an index on the tenancy
-- and the time the read is a search of the tenancy's own rows instead of a scan of the owner's
-- whole activity.
CREATE INDEX IF NOT EXISTS idx_activity_log_tenancy ON activity_log (tenancy_id, created_at);
