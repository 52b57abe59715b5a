-- The kept monthly income per tenancy and per property also counts its payments (income_count),
-- so that reports and accounting read a year's income and receipts from the month rows alone.
--
-- The kept income figures (tenancy_payment_totals, tenancy_day_income, tenancy_month_income and,
-- through the month rows' own triggers, property_month_income) change by the payment that changed
-- instead of being rebuilt from all of the tenancy's matches: a match or a matched credit that comes
-- adds its amount (and one payment) to its tenancy's day, month and totals, one that goes takes them
-- away, and an edited credit takes its old figures away and adds its new ones. A day or month left
-- without payments loses its row; the latest payment date is read back from the day rows (by key).
-- What counts is as before: a positive amount, match_status 'matched', a match of the same owner
-- to a tenancy of that owner. A transaction has at most one match (UNIQUE transaction_id), so each
-- trigger moves at most one payment. Changes of a tenancy (its arrears_from, removal) keep their
-- triggers of migration 111; the property rows' triggers of migration 124 now carry the counts.

ALTER TABLE tenancy_month_income ADD COLUMN income_count INTEGER NOT NULL DEFAULT 0;

ALTER TABLE property_month_income ADD COLUMN income_count INTEGER NOT NULL DEFAULT 0;

DROP TRIGGER IF EXISTS property_month_income_add;

DROP TRIGGER IF EXISTS property_month_income_take;

DROP TRIGGER IF EXISTS property_month_income_change;

DROP TRIGGER IF EXISTS property_month_income_tenancy_delete;

DROP TRIGGER IF EXISTS property_month_income_tenancy_move;

-- The counts of the rows already there, from the day rows; the property rows written afresh.
UPDATE tenancy_month_income SET income_count = (SELECT COALESCE(SUM(di.income_count), 0) FROM tenancy_day_income di
    WHERE di.tenancy_id = tenancy_month_income.tenancy_id
    AND di.income_date >= tenancy_month_income.income_month || '-01' AND di.income_date <= tenancy_month_income.income_month || '-31');

DELETE FROM property_month_income;

INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents), SUM(mi.income_count) FROM tenancy_month_income mi
    JOIN tenancies t ON t.id = mi.tenancy_id
    GROUP BY t.property_id, mi.owner_id, mi.income_month;

CREATE TRIGGER property_month_income_add
AFTER INSERT ON tenancy_month_income
BEGIN
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count FROM tenancies t WHERE t.id = NEW.tenancy_id
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

CREATE TRIGGER property_month_income_take
AFTER DELETE ON tenancy_month_income
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month;
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month AND income_count <= 0;
END;

CREATE TRIGGER property_month_income_change
AFTER UPDATE OF tenancy_id, owner_id, income_month, income_cents, income_count ON tenancy_month_income
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month;
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = OLD.income_month AND income_count <= 0;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count FROM tenancies t WHERE t.id = NEW.tenancy_id
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

CREATE TRIGGER property_month_income_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id = OLD.property_id;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents), SUM(mi.income_count) FROM tenancies t
        CROSS JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id = OLD.property_id
        GROUP BY t.property_id, mi.owner_id, mi.income_month;
END;

CREATE TRIGGER property_month_income_tenancy_move
AFTER UPDATE OF property_id ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id IN (OLD.property_id, NEW.property_id);
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, mi.owner_id, mi.income_month, SUM(mi.income_cents), SUM(mi.income_count) FROM tenancies t
        CROSS JOIN tenancy_month_income mi ON mi.tenancy_id = t.id
        WHERE t.property_id IN (OLD.property_id, NEW.property_id)
        GROUP BY t.property_id, mi.owner_id, mi.income_month;
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;

CREATE TRIGGER tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    SELECT s.tid, s.oid, SUBSTR(s.d, 1, 7), s.cents, 1 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;

CREATE TRIGGER tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id ON transaction_matches
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_month_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_month_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    SELECT s.tid, s.oid, SUBSTR(s.d, 1, 7), s.cents, 1 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;

CREATE TRIGGER tenancy_payment_totals_match_delete
AFTER DELETE ON transaction_matches
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_month_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_month_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;

CREATE TRIGGER tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
WHEN NEW.amount_cents > 0 AND NEW.match_status = 'matched'
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    SELECT s.tid, s.oid, SUBSTR(s.d, 1, 7), s.cents, 1 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;

CREATE TRIGGER tenancy_payment_totals_txn_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
WHEN ((OLD.amount_cents > 0 AND OLD.match_status = 'matched') OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched'))
    AND (OLD.amount_cents IS NOT NEW.amount_cents OR OLD.match_status IS NOT NEW.match_status OR OLD.txn_date IS NOT NEW.txn_date)
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_month_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_month_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)
    SELECT s.tid, s.oid, SUBSTR(s.d, 1, 7), s.cents, 1 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;

CREATE TRIGGER tenancy_payment_totals_txn_delete
AFTER DELETE ON transactions
WHEN OLD.amount_cents > 0 AND OLD.match_status = 'matched'
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_month_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_month_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_month = (SELECT SUBSTR(s.d, 1, 7) FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
END;
