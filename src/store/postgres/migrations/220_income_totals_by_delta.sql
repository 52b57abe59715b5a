-- The kept monthly income per tenancy and per property also counts its payments (income_count),
-- so that reports and accounting read a year's income and receipts from the month rows alone.
--
-- The kept income figures (tenancy_payment_totals, tenancy_day_income, tenancy_month_income and
-- property_month_income) change by the payment that changed instead of being rebuilt from all of
-- the tenancy's matches: a match or a matched credit that comes adds its amount (and one payment)
-- to its tenancy's day, month, property month and totals, one that goes takes them away, and an
-- edited credit takes its old figures away and adds its new ones. A day or month left without
-- payments loses its row; the latest payment date is read back from the day rows (by key). What
-- counts is as before: a positive amount, match_status 'matched', a match of the same owner to a
-- tenancy of that owner. Changes of a tenancy (its arrears_from, property, removal) keep the trigger
-- of migration 124, whose functions now write the counts too.
--
-- A removed transaction takes its payment away before the row goes (BEFORE DELETE): its match is
-- removed by the foreign key's cascade, whose own trigger then no longer finds the transaction.

ALTER TABLE tenancy_month_income ADD COLUMN IF NOT EXISTS income_count BIGINT NOT NULL DEFAULT 0;

ALTER TABLE property_month_income ADD COLUMN IF NOT EXISTS income_count BIGINT NOT NULL DEFAULT 0;

-- One property's rows from the month rows of the tenancies now on it.
CREATE OR REPLACE FUNCTION property_month_income_recompute(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF pid IS NULL THEN
        RETURN;
    END IF;
    DELETE FROM property_month_income WHERE property_id = pid;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents)::bigint, SUM(mi.income_count)::bigint
        FROM tenancies t
        JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id = pid
        GROUP BY t.property_id, mi.owner_id, mi.income_month
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;
END
$$;

-- Recomputes one tenancy's figures whole (a changed tracking start or property). The totals row is
-- locked first (created when missing) and the sums read by later statements, so two transactions
-- that change the same tenancy's payments at once take turns and the second sums what the first
-- committed. The property's month rows change by what the tenancy's month rows changed.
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
        DELETE FROM tenancy_month_income WHERE tenancy_id = tid;
        DELETE FROM tenancy_day_income WHERE tenancy_id = tid;
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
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
    UPDATE property_month_income pm
        SET income_cents = pm.income_cents - mi.income_cents, income_count = pm.income_count - mi.income_count
        FROM tenancy_month_income mi
        WHERE mi.tenancy_id = tid AND pm.property_id = pid AND pm.owner_id = mi.owner_id
        AND pm.income_month = mi.income_month;
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    SELECT tid, oid, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint, SUM(di.income_count)::bigint
        FROM tenancy_day_income di
        WHERE di.tenancy_id = tid
        GROUP BY to_char(di.income_date, 'YYYY-MM');
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT pid, mi.owner_id, mi.income_month, mi.income_cents, mi.income_count FROM tenancy_month_income mi
        WHERE mi.tenancy_id = tid
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = property_month_income.income_cents + EXCLUDED.income_cents,
        income_count = property_month_income.income_count + EXCLUDED.income_count;
    DELETE FROM property_month_income WHERE property_id = pid AND income_count <= 0;
END
$$;

-- Adds one payment (cents and n negative: takes one away) of tenancy tid, dated d. The totals row is
-- written first, so writers of one tenancy take turns from there, and the latest date is read after
-- the day rows are written.
CREATE OR REPLACE FUNCTION tenancy_income_add(tid UUID, oid UUID, d DATE, cents BIGINT, n BIGINT) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    pid UUID;
    af DATE;
    mon TEXT := to_char(d, 'YYYY-MM');
BEGIN
    SELECT property_id, arrears_from INTO pid, af FROM tenancies WHERE id = tid AND owner_id = oid;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO NOTHING;
    UPDATE tenancy_payment_totals
    SET paid_cents = paid_cents + CASE WHEN af IS NULL OR d >= af THEN cents ELSE 0 END,
        received_cents = received_cents + cents, received_count = received_count + n
    WHERE tenancy_id = tid;
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    VALUES (tid, oid, d, cents, n)
    ON CONFLICT (tenancy_id, income_date) DO UPDATE
    SET income_cents = tenancy_day_income.income_cents + EXCLUDED.income_cents,
        income_count = tenancy_day_income.income_count + EXCLUDED.income_count;
    DELETE FROM tenancy_day_income WHERE tenancy_id = tid AND income_date = d AND income_count <= 0;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    VALUES (tid, oid, mon, cents, n)
    ON CONFLICT (tenancy_id, income_month) DO UPDATE
    SET income_cents = tenancy_month_income.income_cents + EXCLUDED.income_cents,
        income_count = tenancy_month_income.income_count + EXCLUDED.income_count;
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid AND income_month = mon AND income_count <= 0;
    IF pid IS NOT NULL THEN
        INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
        VALUES (pid, oid, mon, cents, n)
        ON CONFLICT (property_id, owner_id, income_month) DO UPDATE
        SET income_cents = property_month_income.income_cents + EXCLUDED.income_cents,
            income_count = property_month_income.income_count + EXCLUDED.income_count;
        DELETE FROM property_month_income
        WHERE property_id = pid AND owner_id = oid AND income_month = mon AND income_count <= 0;
    END IF;
    UPDATE tenancy_payment_totals
    SET last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tid)
    WHERE tenancy_id = tid;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_income_on_match() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_income_add(OLD.tenancy_id, OLD.owner_id, tx.txn_date, -(tx.amount_cents::bigint), -1)
        FROM transactions tx
        WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched';
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM tenancy_income_add(NEW.tenancy_id, NEW.owner_id, tx.txn_date, tx.amount_cents::bigint, 1)
        FROM transactions tx
        WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched';
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_income_on_transaction() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.amount_cents > 0 AND OLD.match_status = 'matched' THEN
        PERFORM tenancy_income_add(m.tenancy_id, m.owner_id, OLD.txn_date, -(OLD.amount_cents::bigint), -1)
        FROM transaction_matches m WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.amount_cents > 0 AND NEW.match_status = 'matched' THEN
        PERFORM tenancy_income_add(m.tenancy_id, m.owner_id, NEW.txn_date, NEW.amount_cents::bigint, 1)
        FROM transaction_matches m WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id;
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match ON transaction_matches;

DROP TRIGGER IF EXISTS tenancy_payment_totals_transaction ON transactions;

DROP FUNCTION IF EXISTS tenancy_payment_totals_on_match();

DROP FUNCTION IF EXISTS tenancy_payment_totals_on_transaction();

DROP TRIGGER IF EXISTS tenancy_income_match ON transaction_matches;

CREATE TRIGGER tenancy_income_match
AFTER INSERT OR DELETE OR UPDATE OF tenancy_id, transaction_id ON transaction_matches
FOR EACH ROW EXECUTE FUNCTION tenancy_income_on_match();

DROP TRIGGER IF EXISTS tenancy_income_transaction_insert ON transactions;

CREATE TRIGGER tenancy_income_transaction_insert
AFTER INSERT ON transactions
FOR EACH ROW WHEN (NEW.amount_cents > 0 AND NEW.match_status = 'matched')
EXECUTE FUNCTION tenancy_income_on_transaction();

DROP TRIGGER IF EXISTS tenancy_income_transaction_update ON transactions;

CREATE TRIGGER tenancy_income_transaction_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
FOR EACH ROW WHEN (((OLD.amount_cents > 0 AND OLD.match_status = 'matched') OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched'))
    AND (OLD.amount_cents, OLD.match_status, OLD.txn_date) IS DISTINCT FROM (NEW.amount_cents, NEW.match_status, NEW.txn_date))
EXECUTE FUNCTION tenancy_income_on_transaction();

DROP TRIGGER IF EXISTS tenancy_income_transaction_delete ON transactions;

CREATE TRIGGER tenancy_income_transaction_delete
BEFORE DELETE ON transactions
FOR EACH ROW WHEN (OLD.amount_cents > 0 AND OLD.match_status = 'matched')
EXECUTE FUNCTION tenancy_income_on_transaction();

-- The counts of the rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

UPDATE tenancy_month_income mi SET income_count = (SELECT COALESCE(SUM(di.income_count), 0)::bigint
    FROM tenancy_day_income di WHERE di.tenancy_id = mi.tenancy_id AND to_char(di.income_date, 'YYYY-MM') = mi.income_month);

UPDATE property_month_income pm SET income_count = (SELECT COALESCE(SUM(mi.income_count), 0)::bigint
    FROM tenancy_month_income mi JOIN tenancies t ON t.id = mi.tenancy_id
    WHERE t.property_id = pm.property_id AND mi.owner_id = pm.owner_id AND mi.income_month = pm.income_month);

SELECT set_config('app.is_admin', 'false', true);
