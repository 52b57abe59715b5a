-- Matched income per tenancy and calendar month, kept by triggers so that the dashboard's
-- twelve-month chart and its income by property read whole months without the ledger:
-- income_cents is the sum of the positive amounts of the tenancy's transactions matched to it
-- (a transaction_matches row and match_status 'matched') dated in income_month ("YYYY-MM"); a
-- month without such a credit has no row. Migration 073's triggers on the matches, the transactions and a
-- tenancy's removal are replaced by ones that also recompute the month rows of the tenancies they
-- touch, in the same way as their totals.
--
-- Today no page reads these rows: the dashboard reads property_month_income and the sums kept
-- from it, and these rows are what property_month_income is kept from.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_month_income (
    tenancy_id   TEXT NOT NULL,
    owner_id     TEXT NOT NULL,
    income_month TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (tenancy_id, income_month)
);
CREATE INDEX IF NOT EXISTS idx_tenancy_month_income_owner ON tenancy_month_income (owner_id, income_month, tenancy_id, income_cents);

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_delete;

-- The rows already there.
INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tx.amount_cents > 0 AND tx.match_status = 'matched'
    GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_delete
AFTER DELETE ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (OLD.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_delete
AFTER DELETE ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
    DELETE FROM tenancy_month_income WHERE tenancy_id = OLD.id;
END;
