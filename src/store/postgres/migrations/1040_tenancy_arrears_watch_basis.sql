-- The kept arrears rows now hold what a tenancy's arrears are worked out from: its start, end,
-- arrears-from and activation, its payment total and its property's rent schedule (each row as
-- effective date, weekly rent, rent a period and frequency, separated by the unit separator, rows
-- by the record separator). The pages that work out the tenancies that may owe read them from the
-- kept rows found already, instead of reading each tenancy, its payment total and its property's
-- schedule by id. The same function keeps them, on the same changes.
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS start_date DATE;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS arrears_from DATE;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS activated_at TIMESTAMPTZ;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS paid_cents BIGINT NOT NULL DEFAULT 0;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS rent_schedule TEXT;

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
        latest_rent_date = s.latest_date, rent_positive = s.positive, latest_weekly_cents = s.weekly_cents, settled_until = s.settled,
        start_date = s.start_date, arrears_from = s.arrears_from, activated_at = s.activated_at, paid_cents = s.paid_owned,
        rent_schedule = s.rent_schedule
    FROM (SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0 AS positive, x.weekly AS weekly_cents,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN DATE '9999-12-31'
            WHEN x.freq = 'monthly' THEN (x.tracking + make_interval(months => x.c::int))::date
            WHEN x.freq = 'fortnightly' THEN x.tracking + (14 * x.c)::int
            ELSE x.tracking + (7 * x.c)::int END AS settled,
        x.start_date, x.arrears_from, x.activated_at, x.paid_owned, x.rent_schedule
    FROM (SELECT y.*, LEAST(50000, GREATEST(y.paid, 0) / GREATEST(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at, t.start_date, t.arrears_from,
            GREATEST(t.start_date, t.arrears_from) AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0)::bigint AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period::bigint * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE r.weekly_rent_cents::bigint * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)::bigint AS paid_owned,
            (SELECT string_agg(r.effective_date::text || chr(31) || COALESCE(r.weekly_rent_cents, 0)::text || chr(31) || COALESCE(r.rent_cents_per_period, 0)::text || chr(31) || COALESCE(r.payment_frequency, 'weekly'), chr(30))
                FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS rent_schedule
            FROM tenancies t WHERE t.id = tid) y) x) s
    WHERE w.tenancy_id = tid;
END
$$;

-- The rows already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

UPDATE tenancy_arrears_watch w SET start_date = t.start_date, arrears_from = t.arrears_from, activated_at = t.activated_at,
    paid_cents = COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0)::bigint,
    rent_schedule = (SELECT string_agg(r.effective_date::text || chr(31) || COALESCE(r.weekly_rent_cents, 0)::text || chr(31) || COALESCE(r.rent_cents_per_period, 0)::text || chr(31) || COALESCE(r.payment_frequency, 'weekly'), chr(30))
        FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id)
FROM tenancies t WHERE t.id = w.tenancy_id;

SELECT set_config('app.is_admin', 'false', true);
