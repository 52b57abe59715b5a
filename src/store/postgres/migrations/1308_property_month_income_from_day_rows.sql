-- A tenancy's income by month was kept as rows of its own (tenancy_month_income), each the sum of
-- the tenancy's day rows in the month, with no page of its own: it fed property_month_income only.
-- It is gone, and what read it reads the tenancy's day rows instead, by the day rows' key (tenancy,
-- date): tenancy_income_add moves the property's month row with the day row it moves, a tenancy's
-- property rows are worked out again from the day rows of the tenancies on the property, and a
-- tenancy's refresh takes its day rows away from its property's months before it writes them again
-- and adds them back after. Nothing is filled: property_month_income counts what it counted.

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

-- One property's rows from the day rows of the tenancies now on it.
CREATE OR REPLACE FUNCTION property_month_income_recompute(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF pid IS NULL THEN
        RETURN;
    END IF;
    DELETE FROM property_month_income WHERE property_id = pid;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, di.owner_id, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint,
        SUM(di.income_count)::bigint
        FROM tenancies t
        JOIN tenancy_day_income di ON di.tenancy_id = t.id
        WHERE t.property_id = pid
        GROUP BY t.property_id, di.owner_id, to_char(di.income_date, 'YYYY-MM')
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;
END
$$;

-- Recomputes one tenancy's figures whole (a changed tracking start, property or owner). The totals
-- row is locked first (created when missing) and the sums read by later statements, so two
-- transactions that change the same tenancy's payments at once take turns and the second sums what
-- the first committed. The property's month rows change by what the tenancy's day rows changed.
CREATE OR REPLACE FUNCTION tenancy_payment_totals_refresh(tid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    oid UUID;
    pid UUID;
BEGIN
    IF tid IS NULL THEN
        RETURN;
    END IF;
    SELECT owner_id, property_id INTO oid, pid FROM tenancies WHERE id = tid;
    IF oid IS NULL THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = tid;
        DELETE FROM tenancy_day_income WHERE tenancy_id = tid;
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
    UPDATE property_month_income pm
        SET income_cents = pm.income_cents - dm.cents, income_count = pm.income_count - dm.n
        FROM (SELECT di.owner_id, to_char(di.income_date, 'YYYY-MM') AS income_month,
                SUM(di.income_cents)::bigint AS cents, SUM(di.income_count)::bigint AS n
              FROM tenancy_day_income di WHERE di.tenancy_id = tid
              GROUP BY di.owner_id, to_char(di.income_date, 'YYYY-MM')) dm
        WHERE pm.property_id = pid AND pm.owner_id = dm.owner_id AND pm.income_month = dm.income_month;
    DELETE FROM tenancy_day_income WHERE tenancy_id = tid;
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tid, oid, tx.txn_date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tid AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tx.txn_date;
    UPDATE tenancy_payment_totals pt SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0)::bigint,
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0)::bigint, COALESCE(SUM(di.income_count), 0)::bigint
        FROM tenancy_day_income di
        JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tid)
    WHERE pt.tenancy_id = tid;
    IF pid IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT pid, di.owner_id, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint,
        SUM(di.income_count)::bigint
        FROM tenancy_day_income di WHERE di.tenancy_id = tid
        GROUP BY di.owner_id, to_char(di.income_date, 'YYYY-MM')
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = property_month_income.income_cents + EXCLUDED.income_cents,
        income_count = property_month_income.income_count + EXCLUDED.income_count;
    DELETE FROM property_month_income WHERE property_id = pid AND income_count <= 0;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
        DELETE FROM tenancy_day_income WHERE tenancy_id = OLD.id;
        PERFORM property_month_income_recompute(OLD.property_id);
    ELSE
        PERFORM tenancy_payment_totals_refresh(NEW.id);
        IF NEW.property_id IS DISTINCT FROM OLD.property_id THEN
            PERFORM property_month_income_recompute(OLD.property_id);
            PERFORM property_month_income_recompute(NEW.property_id);
        END IF;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancies_removed() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id IN (SELECT r.id FROM removed r);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (SELECT r.id FROM removed r);
    SELECT array_agg(DISTINCT r.property_id) INTO props FROM removed r WHERE r.property_id IS NOT NULL;
    IF props IS NULL THEN
        RETURN NULL;
    END IF;
    DELETE FROM property_month_income WHERE property_id = ANY (props);
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, di.owner_id, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint,
        SUM(di.income_count)::bigint
        FROM tenancies t
        JOIN tenancy_day_income di ON di.tenancy_id = t.id
        WHERE t.property_id = ANY (props)
        GROUP BY t.property_id, di.owner_id, to_char(di.income_date, 'YYYY-MM')
        ORDER BY t.property_id, di.owner_id, to_char(di.income_date, 'YYYY-MM')
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;
    RETURN NULL;
END
$$;

DROP TABLE IF EXISTS tenancy_month_income;
