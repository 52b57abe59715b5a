-- The kept arrears row of a tenancy holds the payment total its own owner's matches make
-- (tenancy_payment_totals.paid_cents where the total names the tenancy's owner). Its triggers fired
-- on a total's tenancy and amount, not its owner: a total moved to another owner left the row's
-- paid_cents as it was. Now a change of owner works the row out again too. The registry of kept
-- figures (src/kept/) lists each figure's feeding columns; its parity test holds the triggers to them.

DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_update;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_paid_update AFTER UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals BEGIN
    INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, end_date, latest_rent_date, rent_positive, latest_weekly_cents, settled_until, start_date, arrears_from, activated_at, paid_cents, rent_schedule)
    SELECT x.id, x.owner_id, x.property_id, x.end_date, x.latest_date, x.weekly > 0, x.weekly,
        CASE WHEN x.activated_at IS NULL OR x.latest_date IS NULL OR x.weekly <= 0 THEN '9999-12-31'
            WHEN x.freq = 'monthly' THEN date(x.tracking, '+' || x.c || ' months', '-3 days')
            WHEN x.freq = 'fortnightly' THEN date(x.tracking, '+' || (14 * x.c) || ' days')
            ELSE date(x.tracking, '+' || (7 * x.c) || ' days') END,
        x.start_date, x.arrears_from, x.activated_at, x.paid_owned, x.rent_schedule
    FROM (SELECT y.*, MIN(50000, MAX(y.paid, 0) / MAX(1, COALESCE(y.annual, 0) / (CASE y.freq WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) + 1)) AS c
        FROM (SELECT t.id, t.owner_id, t.property_id, t.end_date, t.activated_at, t.start_date, t.arrears_from,
            CASE WHEN t.arrears_from IS NOT NULL AND t.arrears_from <> '' AND t.arrears_from > t.start_date THEN t.arrears_from ELSE t.start_date END AS tracking,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id), 0) AS paid,
            (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS latest_date,
            COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly,
            (SELECT COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1) AS freq,
            (SELECT MAX(CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
                ELSE COALESCE(r.weekly_rent_cents, 0) * 52 END) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS annual,
            COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), 0) AS paid_owned,
            (SELECT group_concat(r.effective_date || char(31) || COALESCE(r.weekly_rent_cents, 0) || char(31) || COALESCE(r.rent_cents_per_period, 0) || char(31) || COALESCE(r.payment_frequency, 'weekly'), char(30))
                FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id) AS rent_schedule
            FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)) y) x WHERE true
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = excluded.owner_id, property_id = excluded.property_id,
        end_date = excluded.end_date, latest_rent_date = excluded.latest_rent_date, rent_positive = excluded.rent_positive, latest_weekly_cents = excluded.latest_weekly_cents,
        settled_until = excluded.settled_until,
        start_date = excluded.start_date, arrears_from = excluded.arrears_from, activated_at = excluded.activated_at,
        paid_cents = excluded.paid_cents, rent_schedule = excluded.rent_schedule;
END;
