-- The kept payment totals' triggers recompute a tenancy's figures from its matches. Without
-- statistics SQLite planned those reads from the owner's matched transactions (an index on owner and
-- status) and looked each one's match up, so every match written read all the owner's matched
-- credits: minutes for a tenancy among tens of thousands. The same triggers, their joins now read in
-- the written order (CROSS JOIN): the tenancy's matches by their index, then each match's
-- transaction and tenancy by key.

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;

CREATE TRIGGER tenancy_payment_totals_match_delete
AFTER DELETE ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (OLD.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;

CREATE TRIGGER tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;

CREATE TRIGGER tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_update;

CREATE TRIGGER tenancy_payment_totals_tenancy_update
AFTER UPDATE OF arrears_from ON tenancies
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (NEW.id);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;

CREATE TRIGGER tenancy_payment_totals_txn_delete
AFTER DELETE ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;

CREATE TRIGGER tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;

CREATE TRIGGER tenancy_payment_totals_txn_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN tx.amount_cents ELSE 0 END), 0),
            MAX(tx.txn_date), COALESCE(SUM(tx.amount_cents), 0), COUNT(tx.id)
        FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0 AND tx.match_status = 'matched')
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7), SUM(tx.amount_cents) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 7);
END;
