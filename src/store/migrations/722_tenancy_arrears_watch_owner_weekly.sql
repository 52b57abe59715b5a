-- The console's figures read every current tenancy of the manager's own account from the owner's
-- index of the kept arrears rows: it now holds the latest weekly rent too, so the rows that owe
-- nothing are counted with their rent from the index alone rather than each being looked up. The
-- columns before it are those of the index it replaces, so every read of that index is served.
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id, latest_weekly_cents);
