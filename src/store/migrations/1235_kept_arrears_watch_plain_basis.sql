-- The kept arrears rows hold only what a tenancy's arrears are worked out from, as plain copies and
-- sums: its dates, its owner's payment total, its property's latest rent row, and a count of the
-- changes to its property's rent schedule (schedule_version) that clears a kept figure worked from an
-- older schedule. The arrears rule is the C++ one (src/arrears, src/rent): the bound settled_until
-- is written by the scheduled job that works the kept figures out (from that rule), and cleared, as
-- those are, by any change of what it is worked out from. The schedule itself is read from
-- rent_schedule by the pages, no longer packed into the row. The registry of kept figures
-- (src/kept/) lists what feeds the rows.
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_delete;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_delete;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_kept_clear;

ALTER TABLE tenancy_arrears_watch DROP COLUMN rent_schedule;
ALTER TABLE tenancy_arrears_watch ADD COLUMN schedule_version INTEGER NOT NULL DEFAULT 0;

-- The bounds worked out before are worked out again by the C++ rule.
UPDATE tenancy_arrears_watch SET settled_until = NULL, kept_on = NULL, kept_until = NULL, kept_counts = 0,
    kept_arrears_cents = 0, kept_weekly_cents = 0;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_tenancy_insert
AFTER INSERT ON tenancies BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.id = NEW.id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_tenancy_update
AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from, activated_at ON tenancies BEGIN
    DELETE FROM tenancy_arrears_watch WHERE tenancy_id = OLD.id AND OLD.id <> NEW.id;
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.id = NEW.id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_insert
AFTER INSERT ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.id = NEW.tenancy_id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_update
AFTER UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_delete
AFTER DELETE ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.id = OLD.tenancy_id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_insert
AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.property_id = NEW.property_id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents,
        schedule_version = tenancy_arrears_watch.schedule_version + 1;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_update
AFTER UPDATE OF owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period ON rent_schedule WHEN OLD.owner_id IS NOT NEW.owner_id OR OLD.property_id IS NOT NEW.property_id
    OR OLD.effective_date IS NOT NEW.effective_date OR OLD.weekly_rent_cents IS NOT NEW.weekly_rent_cents
    OR OLD.payment_frequency IS NOT NEW.payment_frequency OR OLD.rent_cents_per_period IS NOT NEW.rent_cents_per_period
 BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.property_id IN (OLD.property_id, NEW.property_id)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents,
        schedule_version = tenancy_arrears_watch.schedule_version + 1;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_rent_delete
AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, start_date, arrears_from, activated_at, paid_cents)
    SELECT t.id, t.owner_id, t.property_id, t.end_date,
        (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id),
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) > 0,
        COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0),
        t.start_date, t.arrears_from, t.activated_at,
        COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)
    FROM tenancies t WHERE t.property_id = OLD.property_id
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive,
        latest_weekly_cents = excluded.latest_weekly_cents, start_date = excluded.start_date,
        arrears_from = excluded.arrears_from, activated_at = excluded.activated_at, paid_cents = excluded.paid_cents,
        schedule_version = tenancy_arrears_watch.schedule_version + 1;
END;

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
        kept_weekly_cents = 0, settled_until = NULL
    WHERE tenancy_id = NEW.tenancy_id;
END;
