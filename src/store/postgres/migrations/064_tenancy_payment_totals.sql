-- Per-tenancy totals of the payments that count against rent, kept by triggers so that lists of
-- tenancies compute arrears without reading the transactions: paid_cents is the sum of the positive
-- amounts of the tenancy's transactions that are matched to it (a transaction_matches row and
-- match_status 'matched') and dated on or after its arrears_from when one is set. A tenancy with no
-- row has paid nothing. The triggers made here recomputed the whole total of the tenancies they
-- touched; since migration 220 a total moves by the payment that changed, so a write the triggers
-- do not fire on (a column they do not watch, as a line's owner_id was until migration 1070)
-- leaves it wrong until it is rebuilt.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS tenancy_payment_totals (
    tenancy_id UUID NOT NULL PRIMARY KEY,
    owner_id   UUID NOT NULL,
    paid_cents BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_tenancy_payment_totals_owner ON tenancy_payment_totals (owner_id);

ALTER TABLE tenancy_payment_totals ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_payment_totals FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_payment_totals_owner ON tenancy_payment_totals;

CREATE POLICY tenancy_payment_totals_owner ON tenancy_payment_totals
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_payment_totals_admin ON tenancy_payment_totals;

CREATE POLICY tenancy_payment_totals_admin ON tenancy_payment_totals
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Recomputes one tenancy's total. The row is locked first (created when missing) and the sum read
-- by a later statement, so two transactions that change the same tenancy's payments at once take
-- turns and the second sums what the first committed.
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
        RETURN;
    END IF;
    INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents) VALUES (tid, oid, 0)
    ON CONFLICT (tenancy_id) DO UPDATE SET owner_id = EXCLUDED.owner_id;
    UPDATE tenancy_payment_totals pt SET paid_cents = COALESCE((
        SELECT SUM(tx.amount_cents) FROM transaction_matches tm
        JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
        JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id
        WHERE tm.tenancy_id = tid AND tx.amount_cents > 0 AND tx.match_status = 'matched'
        AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)::bigint
    WHERE pt.tenancy_id = tid;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_match() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM tenancy_payment_totals_refresh(OLD.tenancy_id);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') AND (TG_OP = 'INSERT' OR NEW.tenancy_id IS DISTINCT FROM OLD.tenancy_id) THEN
        PERFORM tenancy_payment_totals_refresh(NEW.tenancy_id);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_transaction() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    tid UUID;
BEGIN
    FOR tid IN
        SELECT DISTINCT m.tenancy_id FROM transaction_matches m
        WHERE (TG_OP <> 'INSERT' AND m.transaction_id = OLD.id) OR (TG_OP <> 'DELETE' AND m.transaction_id = NEW.id)
        ORDER BY m.tenancy_id
    LOOP
        PERFORM tenancy_payment_totals_refresh(tid);
    END LOOP;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_payment_totals_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_payment_totals WHERE tenancy_id = OLD.id;
    ELSE
        PERFORM tenancy_payment_totals_refresh(NEW.id);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_payment_totals_match ON transaction_matches;
CREATE TRIGGER tenancy_payment_totals_match
AFTER INSERT OR DELETE OR UPDATE OF tenancy_id, transaction_id ON transaction_matches
FOR EACH ROW EXECUTE FUNCTION tenancy_payment_totals_on_match();

DROP TRIGGER IF EXISTS tenancy_payment_totals_transaction ON transactions;
CREATE TRIGGER tenancy_payment_totals_transaction
AFTER INSERT OR DELETE OR UPDATE OF amount_cents, match_status, txn_date ON transactions
FOR EACH ROW EXECUTE FUNCTION tenancy_payment_totals_on_transaction();

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy ON tenancies;
CREATE TRIGGER tenancy_payment_totals_tenancy
AFTER DELETE OR UPDATE OF arrears_from ON tenancies
FOR EACH ROW EXECUTE FUNCTION tenancy_payment_totals_on_tenancy();

-- The totals of the rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents)
SELECT t.id, t.owner_id, COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm
    JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id
    WHERE tm.tenancy_id = t.id AND tm.owner_id = t.owner_id AND tx.amount_cents > 0 AND tx.match_status = 'matched'
    AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from)), 0)::bigint
FROM tenancies t
ON CONFLICT (tenancy_id) DO UPDATE SET paid_cents = EXCLUDED.paid_cents, owner_id = EXCLUDED.owner_id;

SELECT set_config('app.is_admin', 'false', true);
