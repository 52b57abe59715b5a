-- The kept per-tenancy payment totals also hold what pages of whole tenancies show, so that none of
-- them reads the ledger: last_paid_date is the latest date, and received_cents and received_count
-- the sum and number, of the positive amounts of the tenancy's transactions matched to it
-- (a transaction_matches row and match_status 'matched'), whatever their date (arrears_from bounds
-- paid_cents only). The triggers of migration 064 are replaced by ones that recompute all four
-- figures of the tenancies they touch, in one read of their matches.

ALTER TABLE tenancy_payment_totals ADD COLUMN last_paid_date TEXT;
ALTER TABLE tenancy_payment_totals ADD COLUMN received_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tenancy_payment_totals ADD COLUMN received_count INTEGER NOT NULL DEFAULT 0;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_update;

-- The rows already there (every tenancy has one since 064).
INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
SELECT t.id, t.owner_id, 0 FROM tenancies t
WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
    SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
        MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
    FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched');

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
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_tenancy_update
AFTER UPDATE OF arrears_from ON tenancies
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (NEW.id);
END;
