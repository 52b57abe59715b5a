-- The kept arrears rows hold only what a tenancy's arrears are worked out from, as plain copies and
-- sums: its dates, its owner's payment total, its property's latest rent row, and a count of the
-- changes to its property's rent schedule (schedule_version) that clears a kept figure worked from an
-- older schedule. The arrears rule is the C++ one (src/arrears, src/rent): the bound settled_until
-- is written by the scheduled job that works the kept figures out (from that rule), and cleared, as
-- those are, by any change of what it is worked out from. The schedule itself is read from
-- rent_schedule by the pages, no longer packed into the row. The registry of kept figures
-- (src/kept/) lists what feeds the rows.
ALTER TABLE tenancy_arrears_watch DROP COLUMN IF EXISTS rent_schedule;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS schedule_version BIGINT NOT NULL DEFAULT 0;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_refresh(tid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    oid UUID;
BEGIN
    IF tid IS NULL THEN
        RETURN;
    END IF;
    SELECT owner_id INTO oid FROM tenancies WHERE id = tid;
    IF oid IS NULL THEN
        DELETE FROM tenancy_arrears_watch WHERE tenancy_id = tid;
        RETURN;
    END IF;
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id) VALUES (tid, oid)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
    UPDATE tenancy_arrears_watch w SET owner_id = s.owner_id, property_id = s.property_id, end_date = s.end_date,
        latest_rent_date = s.latest_date, rent_positive = s.weekly > 0, latest_weekly_cents = s.weekly,
        start_date = s.start_date, arrears_from = s.arrears_from, activated_at = s.activated_at, paid_cents = s.paid_owned
    FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at, t.start_date, t.arrears_from,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint AS weekly,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)::bigint AS paid_owned
        FROM tenancies t WHERE t.id = tid) s
    WHERE w.tenancy_id = tid;
END
$$;

-- A change to a property's schedule counts on each of its tenancies' rows, then works them out.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_refresh_property(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    tid UUID;
BEGIN
    IF pid IS NULL THEN
        RETURN;
    END IF;
    UPDATE tenancy_arrears_watch SET schedule_version = schedule_version + 1 WHERE property_id = pid;
    FOR tid IN SELECT t.id FROM tenancies t WHERE t.property_id = pid ORDER BY t.id LOOP
        PERFORM tenancy_arrears_watch_refresh(tid);
    END LOOP;
END
$$;

-- A rent row's update counts only when what the schedule is read from changes.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_on_rent() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND (NEW.owner_id, NEW.property_id, NEW.effective_date, NEW.weekly_rent_cents,
            NEW.payment_frequency, NEW.rent_cents_per_period)
        IS NOT DISTINCT FROM (OLD.owner_id, OLD.property_id, OLD.effective_date, OLD.weekly_rent_cents,
            OLD.payment_frequency, OLD.rent_cents_per_period) THEN
        RETURN NULL;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_arrears_watch_refresh_property(OLD.property_id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.property_id IS DISTINCT FROM OLD.property_id) THEN
        PERFORM tenancy_arrears_watch_refresh_property(NEW.property_id);
    END IF;
    RETURN NULL;
END
$$;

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
        NEW.settled_until := NULL;
    END IF;
    RETURN NEW;
END;
$$;

-- The bounds worked out before are worked out again by the C++ rule; the rows already there, read
-- past the owner policies.
SELECT set_config('app.is_admin', 'true', true);
UPDATE tenancy_arrears_watch SET settled_until = NULL, kept_on = NULL, kept_until = NULL, kept_counts = false,
    kept_arrears_cents = 0, kept_weekly_cents = 0;
SELECT set_config('app.is_admin', 'false', true);
