-- Matched income per tenancy and day, kept so that the dashboard's partial first month (its
-- twelve-month chart and income by property read whole months from tenancy_month_income) reads no
-- ledger either: income_cents and income_count are the sum and number of the positive amounts of
-- the tenancy's transactions matched to it (a transaction_matches row and match_status 'matched')
-- dated income_date ("YYYY-MM-DD"); a day without such a credit has no row.
--
-- The triggers of migration 110 are replaced by ones that read the tenancy's matches once, into its
-- day rows, and then derive its payment totals and month rows from those day rows (a few rows by
-- primary key) instead of reading the ledger again. Their joins keep the written order (CROSS JOIN:
-- the tenancy's matches by their index, then each transaction and tenancy by key), so a write never
-- reads the owner's whole ledger.
--
-- Today the dashboard reads whole months from property_month_income and its sums, not these rows;
-- they are read by the tenancy report (/app/reports/tenancy), and the payment totals, the month
-- rows and tenancy_income_since_start are kept from them.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_day_income (
    tenancy_id   TEXT NOT NULL,
    owner_id     TEXT NOT NULL,
    income_date  TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    income_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (tenancy_id, income_date)
);
CREATE INDEX IF NOT EXISTS idx_tenancy_day_income_owner ON tenancy_day_income (owner_id, income_date, tenancy_id, income_cents);

-- The rows already there.
INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tx.amount_cents > 0 AND tx.match_status = 'matched'
    GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;

CREATE TRIGGER tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (NEW.tenancy_id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (NEW.tenancy_id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;

CREATE TRIGGER tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;

CREATE TRIGGER tenancy_payment_totals_match_delete
AFTER DELETE ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (OLD.tenancy_id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (OLD.tenancy_id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (OLD.tenancy_id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (OLD.tenancy_id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (OLD.tenancy_id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;

CREATE TRIGGER tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;

CREATE TRIGGER tenancy_payment_totals_txn_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;

CREATE TRIGGER tenancy_payment_totals_txn_delete
AFTER DELETE ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    DELETE FROM tenancy_day_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        CROSS JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id) AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY tm.tenancy_id, tm.owner_id, SUBSTR(tx.txn_date, 1, 10);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    DELETE FROM tenancy_month_income WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents)
    SELECT di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents) FROM tenancy_day_income di
        WHERE di.tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id)
        GROUP BY di.tenancy_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_update;

CREATE TRIGGER tenancy_payment_totals_tenancy_update
AFTER UPDATE OF arrears_from ON tenancies
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di
        CROSS JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id
        WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (NEW.id);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_delete;

CREATE TRIGGER tenancy_payment_totals_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
    DELETE FROM tenancy_month_income WHERE tenancy_id = OLD.id;
    DELETE FROM tenancy_day_income WHERE tenancy_id = OLD.id;
END;
