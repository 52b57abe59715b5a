-- Matched income per tenancy and calendar month, kept so that the dashboard's twelve-month chart
-- and its income by property read whole months without the ledger: income_cents is the sum of
-- the positive amounts of the tenancy's transactions matched to it (a transaction_matches row and
-- match_status 'matched') dated in income_month ("YYYY-MM"); a month without such a credit has no
-- row. Migration 073's refresh function also recomputes the tenancy's month rows, and a removed
-- tenancy's rows go with its totals; the triggers stay as they are.
--
-- Today no page reads these rows: the dashboard reads property_month_income and the sums kept
-- from it, and these rows are what property_month_income is kept from.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_month_income (
    tenancy_id   UUID NOT NULL,
    owner_id     UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (tenancy_id, income_month)
);
CREATE INDEX IF NOT EXISTS idx_tenancy_month_income_owner ON tenancy_month_income (owner_id, income_month, tenancy_id, income_cents);

ALTER TABLE tenancy_month_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_month_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_month_income_owner ON tenancy_month_income;

CREATE POLICY tenancy_month_income_owner ON tenancy_month_income
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_month_income_admin ON tenancy_month_income;

CREATE POLICY tenancy_month_income_admin ON tenancy_month_income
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
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
    UPDATE tenancy_payment_totals pt SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0)::bigint,
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0)::bigint, COUNT(tx.id)::bigint
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tid AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE pt.tenancy_id = tid;
    DELETE FROM tenancy_month_income WHERE tenancy_id = tid;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tid, oid, to_char(tx.txn_date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tid AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY to_char(tx.txn_date, 'YYYY-MM');
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
        DELETE FROM tenancy_month_income WHERE tenancy_id = OLD.id;
    ELSE
        PERFORM tenancy_payment_totals_refresh(NEW.id);
    END IF;
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
SELECT tm.tenancy_id, tm.owner_id, to_char(tx.txn_date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tx.amount_cents > 0 AND tx.match_status = 'matched'
    GROUP BY tm.tenancy_id, tm.owner_id, to_char(tx.txn_date, 'YYYY-MM')
ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents;

SELECT set_config('app.is_admin', 'false', true);
