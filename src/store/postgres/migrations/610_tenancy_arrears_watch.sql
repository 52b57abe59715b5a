-- What the arrears figures need to know without working out every current tenancy's rent periods:
-- for each tenancy, a date before which none of its rent periods can be owed (settled_until, a
-- lower bound of the start of the first period its counted payments do not cover, in the payment
-- frequency of its property's latest rent schedule row), that latest row's date and weekly rent
-- (and whether it is above 0), and the tenancy's end date. While the latest row is in force (its
-- date not after today) and today is not after settled_until, the tenancy owes nothing: the arrears
-- pages read only the other current tenancies in full. The bound holds because every period's rent
-- is at most the largest of the schedule's rents in that frequency (rounded up), so the payments
-- cover at least paid / that many periods counted from the tracking start (the later of the start
-- and arrears_from), a month added as calendar months (a day the month lacks is its last day, as
-- the periods have it). A draft or a tenancy without rent owes nothing ('9999-12-31'). Kept by
-- triggers on the tenancy, its payment totals and its property's schedule.
CREATE TABLE IF NOT EXISTS tenancy_arrears_watch (
    tenancy_id       UUID NOT NULL PRIMARY KEY,
    owner_id         UUID NOT NULL,
    property_id      UUID,
    end_date         DATE,
    latest_rent_date DATE,
    rent_positive    BOOLEAN NOT NULL DEFAULT false,
    latest_weekly_cents BIGINT NOT NULL DEFAULT 0,
    settled_until    DATE
);

-- The owner's current tenancies by end date, with what tells which of them may owe.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner ON tenancy_arrears_watch
    (owner_id, end_date, settled_until, latest_rent_date, rent_positive, property_id, tenancy_id);

-- A property's tenancies, for a page that walks the owner's properties in address order.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_property ON tenancy_arrears_watch
    (property_id, owner_id, end_date, settled_until, latest_rent_date, rent_positive, tenancy_id);

ALTER TABLE tenancy_arrears_watch ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_arrears_watch FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_arrears_watch_owner ON tenancy_arrears_watch;

CREATE POLICY tenancy_arrears_watch_owner ON tenancy_arrears_watch
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS tenancy_arrears_watch_admin ON tenancy_arrears_watch;

CREATE POLICY tenancy_arrears_watch_admin ON tenancy_arrears_watch
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The tenancies already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until)
SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0 AS positive, x.weekly AS weekly_cents,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN DATE '9999-12-31'
            WHEN x.freq = 'monthly' THEN (x.tracking + make_interval(months => x.c::int))::date
            WHEN x.freq = 'fortnightly' THEN x.tracking + (14 * x.c)::int
            ELSE x.tracking + (7 * x.c)::int END AS settled
    FROM (SELECT y.*, LEAST(50000, GREATEST(y.paid, 0) / GREATEST(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            GREATEST(t.start_date, t.arrears_from) AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0)::bigint AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period::bigint * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE r.weekly_rent_cents::bigint * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE true) y) x
ON CONFLICT (tenancy_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

-- Works one tenancy's row out afresh. The row is locked first (made when missing) and the figures
-- read by a later statement, so that two transactions changing what it is worked out from at once
-- take turns and the second reads what the first committed.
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
        latest_rent_date = s.latest_date, rent_positive = s.positive, latest_weekly_cents = s.weekly_cents, settled_until = s.settled
    FROM (SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0 AS positive, x.weekly AS weekly_cents,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN DATE '9999-12-31'
            WHEN x.freq = 'monthly' THEN (x.tracking + make_interval(months => x.c::int))::date
            WHEN x.freq = 'fortnightly' THEN x.tracking + (14 * x.c)::int
            ELSE x.tracking + (7 * x.c)::int END AS settled
    FROM (SELECT y.*, LEAST(50000, GREATEST(y.paid, 0) / GREATEST(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at,
            GREATEST(t.start_date, t.arrears_from) AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0)::bigint AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period::bigint * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE r.weekly_rent_cents::bigint * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual
            FROM tenancies t WHERE t.id = tid) y) x) s
    WHERE w.tenancy_id = tid;
END
$$;

-- Every tenancy of a property, in id order.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_refresh_property(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    tid UUID;
BEGIN
    IF pid IS NULL THEN
        RETURN;
    END IF;
    FOR tid IN SELECT t.id FROM tenancies t WHERE t.property_id = pid ORDER BY t.id LOOP
        PERFORM tenancy_arrears_watch_refresh(tid);
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_arrears_watch WHERE tenancy_id = OLD.id;
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.id <> NEW.id THEN
        DELETE FROM tenancy_arrears_watch WHERE tenancy_id = OLD.id;
    END IF;
    PERFORM tenancy_arrears_watch_refresh(NEW.id);
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_on_paid() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_arrears_watch_refresh(OLD.tenancy_id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.tenancy_id IS DISTINCT FROM OLD.tenancy_id) THEN
        PERFORM tenancy_arrears_watch_refresh(NEW.tenancy_id);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_arrears_watch_on_rent() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_arrears_watch_refresh_property(OLD.property_id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.property_id IS DISTINCT FROM OLD.property_id) THEN
        PERFORM tenancy_arrears_watch_refresh_property(NEW.property_id);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy ON tenancies;

CREATE TRIGGER tenancy_arrears_watch_tenancy
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from, activated_at ON tenancies
FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid ON tenancy_payment_totals;

CREATE TRIGGER tenancy_arrears_watch_paid
AFTER INSERT OR DELETE OR UPDATE OF tenancy_id, paid_cents ON tenancy_payment_totals
FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_on_paid();

DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent ON rent_schedule;

CREATE TRIGGER tenancy_arrears_watch_rent
AFTER INSERT OR DELETE OR UPDATE OF owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period ON rent_schedule
FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_on_rent();
