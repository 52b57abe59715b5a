-- A tenancy's income by month was kept as rows of its own (tenancy_month_income), each the sum of
-- the tenancy's day rows in the month, with no page of its own: it fed property_month_income only.
-- It is gone. The triggers that wrote it with the day rows write the day rows alone, the property's
-- month rows follow the day rows' own changes (each day row counts in its property's month), and a
-- property worked out again (a tenancy removed or moved) sums the day rows of the tenancies on it,
-- read by their key (tenancy, date). In a batch of money writes (kept_batch, src/kept/batch.h) the
-- day rows' triggers pass for the owner, as the line and match triggers do: the batch works the
-- touched property months out itself. Nothing is filled: property_month_income counts what it
-- counted.

DROP TRIGGER IF EXISTS property_month_income_add;
DROP TRIGGER IF EXISTS property_month_income_take;
DROP TRIGGER IF EXISTS property_month_income_change;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;
CREATE TRIGGER tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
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
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;
CREATE TRIGGER tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id, owner_id ON transaction_matches
WHEN NOT (EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
    AND EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id))
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT OLD.tenancy_id AS tid, OLD.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = OLD.tenancy_id AND t.owner_id = OLD.owner_id WHERE tx.id = OLD.transaction_id AND tx.owner_id = OLD.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s) AND income_count <= 0;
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
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT NEW.tenancy_id AS tid, NEW.owner_id AS oid, SUBSTR(tx.txn_date, 1, 10) AS d, tx.amount_cents AS cents FROM transactions tx CROSS JOIN tenancies t ON t.id = NEW.tenancy_id AND t.owner_id = NEW.owner_id WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;
CREATE TRIGGER tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
WHEN (NEW.amount_cents > 0 AND NEW.match_status = 'matched')
    AND NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT s.tid, s.oid, 0 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = s.tid);
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT s.tid, s.oid, s.d, s.cents, 1 FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s WHERE true
    ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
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
WHEN (OLD.amount_cents > 0 AND OLD.match_status = 'matched')
    AND NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents - (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s),
        received_count = received_count - 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;
CREATE TRIGGER tenancy_payment_totals_txn_update
AFTER UPDATE OF id, owner_id, amount_cents, match_status, txn_date ON transactions
WHEN (((OLD.amount_cents > 0 AND OLD.match_status = 'matched') OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched'))
    AND (OLD.amount_cents IS NOT NEW.amount_cents OR OLD.match_status IS NOT NEW.match_status OR OLD.txn_date IS NOT NEW.txn_date
        OR OLD.owner_id IS NOT NEW.owner_id OR OLD.id IS NOT NEW.id))
    AND NOT (EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
    AND EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id))
BEGIN
    UPDATE tenancy_day_income SET income_cents = income_cents - (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s), income_count = income_count - 1
    WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s);
    DELETE FROM tenancy_day_income WHERE tenancy_id = (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_date = (SELECT s.d FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(OLD.txn_date, 1, 10) AS d, OLD.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = OLD.id AND m.owner_id = OLD.owner_id AND OLD.amount_cents > 0 AND OLD.match_status = 'matched') s) AND income_count <= 0;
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
    UPDATE tenancy_payment_totals SET
        paid_cents = paid_cents + (SELECT CASE WHEN t.arrears_from IS NULL OR s.d >= t.arrears_from THEN s.cents ELSE 0 END
            FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s CROSS JOIN tenancies t ON t.id = s.tid),
        received_cents = received_cents + (SELECT s.cents FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s),
        received_count = received_count + 1,
        last_paid_date = (SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = tenancy_payment_totals.tenancy_id)
    WHERE tenancy_id IN (SELECT s.tid FROM (SELECT m.tenancy_id AS tid, m.owner_id AS oid, SUBSTR(NEW.txn_date, 1, 10) AS d, NEW.amount_cents AS cents FROM transaction_matches m CROSS JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id WHERE m.transaction_id = NEW.id AND m.owner_id = NEW.owner_id AND NEW.amount_cents > 0 AND NEW.match_status = 'matched') s);
END;

DROP TRIGGER IF EXISTS tenancy_income_tenancy_owner;
CREATE TRIGGER tenancy_income_tenancy_owner
AFTER UPDATE OF owner_id ON tenancies
WHEN OLD.owner_id IS NOT NEW.owner_id
BEGIN
    DELETE FROM tenancy_day_income WHERE tenancy_id = NEW.id;
    INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)
    SELECT NEW.id, NEW.owner_id, SUBSTR(tx.txn_date, 1, 10), SUM(tx.amount_cents), COUNT(*) FROM transaction_matches tm
        CROSS JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        WHERE tm.tenancy_id = NEW.id AND tm.owner_id = NEW.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        GROUP BY SUBSTR(tx.txn_date, 1, 10);
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT NEW.id, NEW.owner_id, 0 WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = NEW.id);
    UPDATE tenancy_payment_totals SET owner_id = NEW.owner_id WHERE tenancy_id = NEW.id;
    UPDATE tenancy_payment_totals SET (paid_cents, last_paid_date, received_cents, received_count) = (
        SELECT COALESCE(SUM(CASE WHEN NEW.arrears_from IS NULL OR di.income_date >= NEW.arrears_from THEN di.income_cents ELSE 0 END), 0),
            MAX(di.income_date), COALESCE(SUM(di.income_cents), 0), COALESCE(SUM(di.income_count), 0)
        FROM tenancy_day_income di WHERE di.tenancy_id = NEW.id)
    WHERE tenancy_id = NEW.id;
END;

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_delete;
CREATE TRIGGER tenancy_payment_totals_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
    DELETE FROM tenancy_day_income WHERE tenancy_id = OLD.id;
END;

DROP TRIGGER IF EXISTS property_month_income_tenancy_delete;
CREATE TRIGGER property_month_income_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id = OLD.property_id;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents), SUM(di.income_count)
        FROM tenancies t
        CROSS JOIN tenancy_day_income di ON di.tenancy_id = t.id
        WHERE t.property_id = OLD.property_id
        GROUP BY t.property_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

DROP TRIGGER IF EXISTS property_month_income_tenancy_move;
CREATE TRIGGER property_month_income_tenancy_move
AFTER UPDATE OF property_id ON tenancies
BEGIN
    DELETE FROM property_month_income WHERE property_id IN (OLD.property_id, NEW.property_id);
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, di.owner_id, SUBSTR(di.income_date, 1, 7), SUM(di.income_cents), SUM(di.income_count)
        FROM tenancies t
        CROSS JOIN tenancy_day_income di ON di.tenancy_id = t.id
        WHERE t.property_id IN (OLD.property_id, NEW.property_id)
        GROUP BY t.property_id, di.owner_id, SUBSTR(di.income_date, 1, 7);
END;

-- A day row counts in its tenancy's property's month.
CREATE TRIGGER IF NOT EXISTS property_month_income_day_add
AFTER INSERT ON tenancy_day_income
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, NEW.owner_id, SUBSTR(NEW.income_date, 1, 7), NEW.income_cents, NEW.income_count
        FROM tenancies t WHERE t.id = NEW.tenancy_id AND t.property_id IS NOT NULL
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

CREATE TRIGGER IF NOT EXISTS property_month_income_day_take
AFTER DELETE ON tenancy_day_income
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = SUBSTR(OLD.income_date, 1, 7);
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = SUBSTR(OLD.income_date, 1, 7) AND income_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS property_month_income_day_change
AFTER UPDATE OF tenancy_id, owner_id, income_date, income_cents, income_count ON tenancy_day_income
WHEN NOT (EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
    AND EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id))
BEGIN
    UPDATE property_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = SUBSTR(OLD.income_date, 1, 7);
    DELETE FROM property_month_income
        WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = OLD.tenancy_id)
        AND owner_id = OLD.owner_id AND income_month = SUBSTR(OLD.income_date, 1, 7) AND income_count <= 0;
    INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count)
    SELECT t.property_id, NEW.owner_id, SUBSTR(NEW.income_date, 1, 7), NEW.income_cents, NEW.income_count
        FROM tenancies t WHERE t.id = NEW.tenancy_id AND t.property_id IS NOT NULL
    ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

DROP TABLE IF EXISTS tenancy_month_income;
