-- A payment added to a tenancy's kept income writes the tenancy's totals row once: its latest date
-- is the later of the kept one and the payment's, so it is read back from the day rows only when a
-- payment on the latest day goes. An added payment cannot empty a day or a month, so those are
-- checked for removal only when one goes. Every update leaves a dead row version until vacuum; a
-- bank import adds thousands of payments to the same few hundred totals rows in one transaction.
CREATE OR REPLACE FUNCTION tenancy_income_add(tid UUID, oid UUID, d DATE, cents BIGINT, n BIGINT) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    pid UUID;
    af DATE;
    latest DATE;
    mon TEXT := to_char(d, 'YYYY-MM');
BEGIN
    SELECT property_id, arrears_from INTO pid, af FROM tenancies WHERE id = tid AND owner_id = oid;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    -- The totals row is written first, so writers of one tenancy take turns from there.
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO NOTHING;
    UPDATE tenancy_payment_totals
    SET paid_cents = paid_cents + CASE WHEN af IS NULL OR d >= af THEN cents ELSE 0 END,
        received_cents = received_cents + cents, received_count = received_count + n,
        last_paid_date = CASE WHEN n > 0 THEN GREATEST(last_paid_date, d) ELSE last_paid_date END
    WHERE tenancy_id = tid
    RETURNING last_paid_date INTO latest;
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    VALUES (tid, oid, d, cents, n)
    ON CONFLICT (tenancy_id, income_date) DO UPDATE
    SET income_cents = tenancy_day_income.income_cents + EXCLUDED.income_cents,
        income_count = tenancy_day_income.income_count + EXCLUDED.income_count;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    VALUES (tid, oid, mon, cents, n)
    ON CONFLICT (tenancy_id, income_month) DO UPDATE
    SET income_cents = tenancy_month_income.income_cents + EXCLUDED.income_cents,
        income_count = tenancy_month_income.income_count + EXCLUDED.income_count;
    IF pid IS NOT NULL THEN
        INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
        VALUES (pid, oid, mon, cents, n)
        ON CONFLICT (property_id, owner_id, income_month) DO UPDATE
        SET income_cents = property_month_income.income_cents + EXCLUDED.income_cents,
            income_count = property_month_income.income_count + EXCLUDED.income_count;
    END IF;
    IF n >= 0 THEN
        RETURN;
    END IF;
    DELETE FROM tenancy_day_income WHERE tenancy_id = tid AND income_date = d AND income_count <= 0;
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid AND income_month = mon AND income_count <= 0;
    IF pid IS NOT NULL THEN
        DELETE FROM property_month_income
        WHERE property_id = pid AND owner_id = oid AND income_month = mon AND income_count <= 0;
    END IF;
    IF latest IS NULL OR d >= latest THEN
        UPDATE tenancy_payment_totals
        SET last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tid)
        WHERE tenancy_id = tid;
    END IF;
END
$$;
