-- Per-tenancy totals of the payments that count against rent, kept by triggers so that lists of
-- tenancies compute arrears without reading the transactions: paid_cents is the sum of the positive
-- amounts of the tenancy's transactions that are matched to it (a transaction_matches row and
-- match_status 'matched') and dated on or after its arrears_from when one is set. A tenancy with no
-- row has paid nothing. The triggers made here recomputed the whole total of the tenancies they
-- touched; since migration 220 a total moves by the payment that changed, so a write the triggers
-- do not fire on (a column they do not watch, as a line's owner_id was until migration 1070)
-- leaves it wrong until it is rebuilt. (The triggers add a missing row and then update it rather
-- than INSERT OR REPLACE: a statement that fires a trigger imposes its own conflict policy on the
-- trigger's statements, and an upsert's is ABORT.)
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_payment_totals (
    tenancy_id TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL,
    paid_cents INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_tenancy_payment_totals_owner ON tenancy_payment_totals (owner_id);

-- The rows already there.
INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
SELECT t.id, t.owner_id, 0 FROM tenancies t
WHERE NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
    WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
    AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0);

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_insert
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (NEW.tenancy_id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_update
AFTER UPDATE OF tenancy_id, transaction_id ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id, NEW.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (OLD.tenancy_id, NEW.tenancy_id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_match_delete
AFTER DELETE ON transaction_matches
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (OLD.tenancy_id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (OLD.tenancy_id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_insert
AFTER INSERT ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_update
AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_txn_delete
AFTER DELETE ON transactions
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (SELECT m.tenancy_id FROM transaction_matches m WHERE m.transaction_id = OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_tenancy_update
AFTER UPDATE OF arrears_from ON tenancies
BEGIN
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
    SELECT t.id, t.owner_id, 0 FROM tenancies t WHERE t.id IN (NEW.id)
    AND NOT EXISTS (SELECT 1 FROM tenancy_payment_totals x WHERE x.tenancy_id = t.id);
    UPDATE tenancy_payment_totals SET paid_cents = COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tenancy_payment_totals.tenancy_id AND tx.amount_cents > 0
        AND tx.match_status = 'matched' AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)
    WHERE tenancy_id IN (NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payment_totals_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
END;
