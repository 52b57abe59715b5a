-- Matched income per owner, property and calendar month, kept so that the dashboard's twelve-month
-- chart and its income by property read one row per property and month (without tenancy ids) for
-- whole months: income_cents is the sum of the tenancy_month_income rows of the owner whose
-- tenancy is now on the property, for income_month ("YYYY-MM"); a month without such income has no
-- row.
--
-- Migration 111's refresh function now takes a tenancy's month rows from its property before it
-- deletes them and adds them back once written again. A removed tenancy, or one moved to another
-- property, has the properties concerned recomputed from the month rows of the tenancies on them.

CREATE TABLE IF NOT EXISTS property_month_income (
    property_id  UUID NOT NULL,
    owner_id     UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, owner_id, income_month)
);
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner ON property_month_income (owner_id, income_month, property_id, income_cents);

ALTER TABLE property_month_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_month_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_month_income_owner ON property_month_income;

CREATE POLICY property_month_income_owner ON property_month_income
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_month_income_admin ON property_month_income;

CREATE POLICY property_month_income_admin ON property_month_income
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- One property's rows from the month rows of the tenancies now on it.
CREATE OR REPLACE FUNCTION property_month_income_recompute(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF pid IS NULL THEN
        RETURN;
    END IF;
    DELETE FROM property_month_income WHERE property_id = pid;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents)::bigint FROM tenancies t
        JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id = pid
        GROUP BY t.property_id, mi.owner_id, mi.income_month
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents;
END
$$;

-- Recomputes one tenancy's figures. The totals row is locked first (created when missing) and the
-- sums read by later statements, so two transactions that change the same tenancy's payments at
-- once take turns and the second sums what the first committed. The property's month rows change
-- by what the tenancy's month rows changed (row locks and ON CONFLICT, so tenancies of one property
-- written at once add up).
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
    UPDATE property_month_income pm SET income_cents = pm.income_cents - mi.income_cents
        FROM tenancy_month_income mi
        WHERE mi.tenancy_id = tid AND pm.property_id = pid AND pm.owner_id = mi.owner_id
        AND pm.income_month = mi.income_month;
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tid, oid, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint FROM tenancy_day_income di
        WHERE di.tenancy_id = tid
        GROUP BY to_char(di.income_date, 'YYYY-MM');
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
    SELECT pid, mi.owner_id, mi.income_month, mi.income_cents FROM tenancy_month_income mi WHERE mi.tenancy_id = tid
    ON CONFLICT (property_id, owner_id, income_month)
    DO UPDATE SET income_cents = property_month_income.income_cents + EXCLUDED.income_cents;
    DELETE FROM property_month_income WHERE property_id = pid AND income_cents = 0;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
        DELETE FROM tenancy_month_income WHERE tenancy_id = OLD.id;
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

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy ON tenancies;

CREATE TRIGGER tenancy_payment_totals_tenancy
AFTER DELETE OR UPDATE OF arrears_from, property_id ON tenancies
FOR EACH ROW EXECUTE FUNCTION tenancy_payment_totals_on_tenancy();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents)
SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents)::bigint FROM tenancy_month_income mi
    JOIN tenancies t ON t.id = mi.tenancy_id
    GROUP BY t.property_id, mi.owner_id, mi.income_month
ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents;

SELECT set_config('app.is_admin', 'false', true);
