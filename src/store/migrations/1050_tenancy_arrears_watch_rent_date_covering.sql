-- The open-ended kept arrears rows with a rent change after today are read by the change's date,
-- with their property, rent and id. The index on the change's date held only the dates, so each row
-- found needed a read of the table, and SQLite's planner walked every open-ended row of the owner
-- in the covering owner index instead (2,000 index entries at 2,000 properties, to find none). The
-- same index, covering what those reads take.
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner_rent_date;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date
    ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date, settled_until, rent_positive, property_id, tenancy_id,
        latest_weekly_cents);
