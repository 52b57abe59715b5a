-- The payments of each tenancy as its rent ledger reads them (the positive amounts of the owner's
-- transactions matched to the tenancy), kept in the ledger's order so that a tenancy's payments
-- are one range of rows side by side instead of a search of the transactions for each match. A
-- transaction's row follows its match (added, moved, removed) and its own date, amount,
-- description and account; a transaction or match that goes takes the row along.

CREATE TABLE IF NOT EXISTS tenancy_payments (
    owner_id       UUID NOT NULL,
    tenancy_id     UUID NOT NULL,
    txn_date       DATE NOT NULL,
    transaction_id UUID NOT NULL,
    amount_cents   BIGINT NOT NULL,
    description    TEXT NOT NULL,
    PRIMARY KEY (owner_id, tenancy_id, txn_date, transaction_id)
);

CREATE INDEX IF NOT EXISTS idx_tenancy_payments_transaction ON tenancy_payments (transaction_id);

ALTER TABLE tenancy_payments ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_payments FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_payments_owner ON tenancy_payments;

CREATE POLICY tenancy_payments_owner ON tenancy_payments
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS tenancy_payments_admin ON tenancy_payments;

CREATE POLICY tenancy_payments_admin ON tenancy_payments
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- A match added, moved or removed.
CREATE OR REPLACE FUNCTION tenancy_payments_on_match() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        DELETE FROM tenancy_payments WHERE transaction_id = OLD.transaction_id AND tenancy_id = OLD.tenancy_id;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
        SELECT NEW.tenancy_id, tx.txn_date, tx.id, NEW.owner_id, tx.amount_cents, COALESCE(tx.description, '')
        FROM transactions tx WHERE tx.id = NEW.transaction_id AND tx.owner_id = NEW.owner_id AND tx.amount_cents > 0;
    END IF;
    RETURN NULL;
END
$$;

-- A matched transaction changed or removed.
CREATE OR REPLACE FUNCTION tenancy_payments_on_transaction() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM tenancy_payments WHERE transaction_id = OLD.id;
    IF TG_OP = 'UPDATE' AND NEW.amount_cents > 0 THEN
        INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
        SELECT tm.tenancy_id, NEW.txn_date, NEW.id, tm.owner_id, NEW.amount_cents, COALESCE(NEW.description, '')
        FROM transaction_matches tm WHERE tm.transaction_id = NEW.id AND tm.owner_id = NEW.owner_id;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_payments_match_add ON transaction_matches;
CREATE TRIGGER tenancy_payments_match_add AFTER INSERT ON transaction_matches
    FOR EACH ROW EXECUTE FUNCTION tenancy_payments_on_match();

DROP TRIGGER IF EXISTS tenancy_payments_match_change ON transaction_matches;
CREATE TRIGGER tenancy_payments_match_change AFTER UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches
    FOR EACH ROW EXECUTE FUNCTION tenancy_payments_on_match();

DROP TRIGGER IF EXISTS tenancy_payments_match_take ON transaction_matches;
CREATE TRIGGER tenancy_payments_match_take AFTER DELETE ON transaction_matches
    FOR EACH ROW EXECUTE FUNCTION tenancy_payments_on_match();

DROP TRIGGER IF EXISTS tenancy_payments_transaction_change ON transactions;
CREATE TRIGGER tenancy_payments_transaction_change AFTER UPDATE OF id, owner_id, txn_date, amount_cents, description
    ON transactions FOR EACH ROW EXECUTE FUNCTION tenancy_payments_on_transaction();

DROP TRIGGER IF EXISTS tenancy_payments_transaction_take ON transactions;
CREATE TRIGGER tenancy_payments_transaction_take AFTER DELETE ON transactions
    FOR EACH ROW EXECUTE FUNCTION tenancy_payments_on_transaction();

-- The payments already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description)
SELECT tm.tenancy_id, tx.txn_date, tx.id, tm.owner_id, tx.amount_cents, COALESCE(tx.description, '')
FROM transaction_matches tm
JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
WHERE tx.amount_cents > 0
ON CONFLICT (owner_id, tenancy_id, txn_date, transaction_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);
