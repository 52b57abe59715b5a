-- A kept arrears figure that owes also keeps the day its tenancy's days in arrears count from on
-- every day of its run (kept_overdue_since, worked out by the scheduled job with the figure from the
-- C++ rule), so that a page showing the row takes its days in arrears from the figure rather than
-- working the tenancy out in full. It is cleared with the figure, by any change of what the figure
-- is worked out from. The figures kept before it are worked out again (the pages work those rows
-- out in full until the job has run). The indexes the rows that may owe are read from cover it too.
ALTER TABLE tenancy_arrears_watch ADD COLUMN kept_overdue_since TEXT;

DROP TRIGGER IF EXISTS tenancy_arrears_watch_kept_clear;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_kept_clear
AFTER UPDATE OF owner_id, property_id, start_date, end_date, arrears_from, activated_at, paid_cents, schedule_version
ON tenancy_arrears_watch
WHEN (OLD.kept_on IS NOT NULL OR OLD.kept_until IS NOT NULL OR OLD.settled_until IS NOT NULL)
    AND (OLD.owner_id IS NOT NEW.owner_id OR OLD.property_id IS NOT NEW.property_id
        OR OLD.start_date IS NOT NEW.start_date OR OLD.end_date IS NOT NEW.end_date OR OLD.arrears_from IS NOT NEW.arrears_from
        OR OLD.activated_at IS NOT NEW.activated_at OR OLD.paid_cents IS NOT NEW.paid_cents
        OR OLD.schedule_version IS NOT NEW.schedule_version)
BEGIN
    UPDATE tenancy_arrears_watch SET kept_on = NULL, kept_until = NULL, kept_counts = 0, kept_arrears_cents = 0,
        kept_weekly_cents = 0, kept_overdue_since = NULL, settled_until = NULL
    WHERE tenancy_id = NEW.tenancy_id;
END;

UPDATE tenancy_arrears_watch SET kept_on = NULL, kept_until = NULL, kept_counts = 0, kept_arrears_cents = 0,
    kept_weekly_cents = 0
WHERE kept_arrears_cents > 0;

DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id, latest_weekly_cents,
        kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents, kept_overdue_since);
DROP INDEX IF EXISTS idx_tenancy_arrears_watch_owner_rent_date;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date
    ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date, settled_until, rent_positive, property_id, tenancy_id,
        latest_weekly_cents, kept_until, kept_on, kept_counts, kept_arrears_cents, kept_weekly_cents, kept_overdue_since);
