-- Each kept arrears row holds its tenancy's arrears figure for a run of days: from kept_on to
-- kept_until, whether it is a current tenancy with rent above 0 in force (kept_counts), that rent a
-- week (kept_weekly_cents) and what it owes (kept_arrears_cents), the same on every day of the
-- run. A scheduled job works the figures out; a change to what they are worked out from clears
-- them, and a row without a figure for the days asked is worked out in full by the pages, as before.
-- The home page, the tasks hub, the arrears page and the console's home take the sum and the count
-- of those that owe from the figures, not from each row worked out.
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_on DATE;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_until DATE;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_counts BOOLEAN NOT NULL DEFAULT false;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_arrears_cents BIGINT NOT NULL DEFAULT 0;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_weekly_cents BIGINT NOT NULL DEFAULT 0;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_kept_clear() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF (NEW.start_date, NEW.end_date, NEW.arrears_from, NEW.activated_at, NEW.paid_cents, NEW.rent_schedule)
        IS DISTINCT FROM (OLD.start_date, OLD.end_date, OLD.arrears_from, OLD.activated_at, OLD.paid_cents, OLD.rent_schedule) THEN
        NEW.kept_on := NULL;
        NEW.kept_until := NULL;
        NEW.kept_counts := false;
        NEW.kept_arrears_cents := 0;
        NEW.kept_weekly_cents := 0;
    END IF;
    RETURN NEW;
END;
$$;

DROP TRIGGER IF EXISTS tenancy_arrears_watch_kept_clear ON tenancy_arrears_watch;
CREATE TRIGGER tenancy_arrears_watch_kept_clear BEFORE UPDATE ON tenancy_arrears_watch
    FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_kept_clear();

-- The rows without a figure for the days asked, by the end of their run and by its start.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_kept_until ON tenancy_arrears_watch (owner_id, kept_until);
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_kept_on ON tenancy_arrears_watch (owner_id, kept_on);
-- Those that owe, summed from the index.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_kept_owing
    ON tenancy_arrears_watch (owner_id, kept_until, kept_on, kept_arrears_cents, property_id) WHERE kept_arrears_cents > 0;
-- The indexes the rows that may owe are read from, covering their figures as well.
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id, latest_weekly_cents,
        kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents);
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner_rent_date;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date
    ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date, settled_until, rent_positive, property_id, tenancy_id,
        latest_weekly_cents, kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents);
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_property;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_property ON tenancy_arrears_watch
    (property_id, owner_id, end_date, settled_until, latest_rent_date, rent_positive, tenancy_id, kept_until, kept_on,
        kept_counts);
