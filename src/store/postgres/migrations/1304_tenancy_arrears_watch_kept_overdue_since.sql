-- A kept arrears figure that owes also keeps the day its tenancy's days in arrears count from on
-- every day of its run (kept_overdue_since, worked out by the scheduled job with the figure from the
-- C++ rule), so that a page showing the row takes its days in arrears from the figure rather than
-- working the tenancy out in full. It is cleared with the figure, by any change of what the figure
-- is worked out from. The figures kept before it are worked out again (the pages work those rows
-- out in full until the job has run). The indexes the rows that may owe are read from cover it too.
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS kept_overdue_since DATE;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_kept_clear() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF (NEW.owner_id, NEW.property_id, NEW.start_date, NEW.end_date, NEW.arrears_from, NEW.activated_at, NEW.paid_cents,
            NEW.schedule_version)
        IS DISTINCT FROM (OLD.owner_id, OLD.property_id, OLD.start_date, OLD.end_date, OLD.arrears_from, OLD.activated_at,
            OLD.paid_cents, OLD.schedule_version) THEN
        NEW.kept_on := NULL;
        NEW.kept_until := NULL;
        NEW.kept_counts := false;
        NEW.kept_arrears_cents := 0;
        NEW.kept_weekly_cents := 0;
        NEW.kept_overdue_since := NULL;
        NEW.settled_until := NULL;
    END IF;
    RETURN NEW;
END;
$$;

-- The rows already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);
UPDATE tenancy_arrears_watch SET kept_on = NULL, kept_until = NULL, kept_counts = false, kept_arrears_cents = 0,
    kept_weekly_cents = 0
WHERE kept_arrears_cents > 0;
SELECT set_config('app.is_admin', 'false', true);

DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id, latest_weekly_cents,
        kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents, kept_overdue_since);
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner_rent_date;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date
    ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date, settled_until, rent_positive, property_id, tenancy_id,
        latest_weekly_cents, kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents, kept_overdue_since);
