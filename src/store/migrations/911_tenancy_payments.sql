-- The payments of each tenancy as its rent ledger reads them (the positive amounts of the owner's
-- transactions matched to the tenancy), kept in the ledger's order so that a tenancy's payments
-- are one range of rows side by side instead of a search of the transactions for each match. A
-- transaction's row follows its match (added, moved, removed) and its own date, amount,
-- description and account; a transaction or match that goes takes the row along.

-- Without a rowid: a tenancy's payments are one range of its key, in date and transaction order.
CREATE TABLE IF NOT EXISTS tenancy_payments (
    owner_id       TEXT NOT NULL,
    tenancy_id     TEXT NOT NULL,
    txn_date       TEXT NOT NULL,
    transaction_id TEXT NOT NULL,
    amount_cents   INTEGER NOT NULL,
    description    TEXT NOT NULL,
    PRIMARY KEY (owner_id, tenancy_id, txn_date, transaction_id)
) WITHOUT ROWID;

CREATE INDEX IF NOT EXISTS idx_tenancy_payments_transaction ON tenancy_payments (transaction_id);

-- The payments already there.
INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
SELECT tm.tenancy_id, tx.txn_date, tx.id, tm.owner_id, tx.amount_cents, COALESCE(tx.description, '')
FROM transaction_matches tm
JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
WHERE tx.amount_cents > 0
ON CONFLICT (owner_id, tenancy_id, txn_date, transaction_id) DO NOTHING;

CREATE TRIGGER IF NOT EXISTS tenancy_payments_match_add
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
    SELECT NEW.tenancy_id, tx.txn_date, tx.id, NEW.owner_id, tx.amount_cents, COALESCE(tx.description, '')
    FROM transactions tx WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payments_match_change
AFTER UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches
BEGIN
    DELETE FROM tenancy_payments WHERE transaction_id = OLD.transaction_id AND tenancy_id = OLD.tenancy_id;
    INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
    SELECT NEW.tenancy_id, tx.txn_date, tx.id, NEW.owner_id, tx.amount_cents, COALESCE(tx.description, '')
    FROM transactions tx WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payments_match_take
AFTER DELETE ON transaction_matches
BEGIN
    DELETE FROM tenancy_payments WHERE transaction_id = OLD.transaction_id AND tenancy_id = OLD.tenancy_id;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payments_transaction_change
AFTER UPDATE OF id, owner_id, txn_date, amount_cents, description ON transactions
BEGIN
    DELETE FROM tenancy_payments WHERE transaction_id = OLD.id;
    INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
    SELECT tm.tenancy_id, NEW.txn_date, NEW.id, tm.owner_id, NEW.amount_cents, COALESCE(NEW.description, '')
    FROM transaction_matches tm WHERE tm.transaction_id = NEW.id AND tm.owner_id = NEW.owner_id AND NEW.amount_cents > 0;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_payments_transaction_take
AFTER DELETE ON transactions
BEGIN
    DELETE FROM tenancy_payments WHERE transaction_id = OLD.id;
END;
