-- Matched income per tenancy and day, kept so that the dashboard's partial first month (its
-- twelve-month chart and income by property read whole months from tenancy_month_income) reads no
-- ledger either: income_cents and income_count are the sum and number of the positive amounts of
-- the tenancy's transactions matched to it (a transaction_matches row and match_status 'matched')
-- dated income_date; a day without such a credit has no row.
--
-- Migration 074's refresh function now reads the tenancy's matches once, into its day rows, and
-- derives its payment totals and month rows from them; the triggers stay as they are.
--
-- Today the dashboard reads whole months from property_month_income and its sums, not these rows;
-- they are read by the tenancy report (/app/reports/tenancy), and the payment totals, the month
-- rows and tenancy_income_since_start are kept from them.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_day_income (
    tenancy_id   UUID NOT NULL,
    owner_id     UUID NOT NULL,
    income_date  DATE NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (tenancy_id, income_date)
);
CREATE INDEX IF NOT EXISTS idx_tenancy_day_income_owner ON tenancy_day_income (owner_id, income_date, tenancy_id, income_cents);

ALTER TABLE tenancy_day_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_day_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_day_income_owner ON tenancy_day_income;

CREATE POLICY tenancy_day_income_owner ON tenancy_day_income
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_day_income_admin ON tenancy_day_income;

CREATE POLICY tenancy_day_income_admin ON tenancy_day_income
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Recomputes one tenancy's figures. The totals row is locked first (created when missing) and the
-- sums read by later statements, so two transactions that change the same tenancy's payments at
-- once take turns and the second sums what the first committed.
CREATE OR REPLACE FUNCTION tenancy_payment_totals_refresh(tid UUID) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    oid UUID;
BEGIN
    IF tid IS NULL THEN
        RETURN;
    END IF;
    SELECT owner_id INTO oid FROM tenancies WHERE id = tid;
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
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tid, oid, to_char(di.income_date, 'YYYY-MM'), SUM(di.income_cents)::bigint FROM tenancy_day_income di
        WHERE di.tenancy_id = tid
        GROUP BY to_char(di.income_date, 'YYYY-MM');
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
        DELETE FROM tenancy_month_income WHERE tenancy_id = OLD.id;
        DELETE FROM tenancy_day_income WHERE tenancy_id = OLD.id;
    ELSE
        PERFORM tenancy_payment_totals_refresh(NEW.id);
    END IF;
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
SELECT tm.tenancy_id, tm.owner_id, tx.txn_date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tx.amount_cents > 0 AND tx.match_status = 'matched'
    GROUP BY tm.tenancy_id, tm.owner_id, tx.txn_date
ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;

SELECT set_config('app.is_admin', 'false', true);
