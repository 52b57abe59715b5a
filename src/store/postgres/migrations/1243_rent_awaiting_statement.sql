-- The rent awaiting a statement kept per landlord: the count and total of the positive transactions
-- that no owner statement has taken yet (no disbursement_statement_id), each matched to a tenancy of
-- a property the manager holds for a landlord, where transaction, match, tenancy and property name
-- the same owner. The trust ledger shows the total over every landlord or one landlord's from
-- these rows instead of summing every such receipt of the office.
--
-- Each write of a row these lines are read through takes away, before it, what the lines through
-- that row counted and adds, after it, what they count: a transaction (its owner, amount, or
-- statement), a match (its transaction, tenancy or owner), a tenancy (its property or owner) and a
-- property (its landlord or owner), each added, changed or removed. A row removed by a cascade from
-- one removed before it reads no lines (its parent is gone), so nothing is taken away twice. A
-- landlord left with no such receipt loses its row; two transactions writing one landlord's
-- receipts at once take turns on its row.

CREATE TABLE IF NOT EXISTS rent_awaiting_statement (
    owner_id            UUID NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    landlord_contact_id UUID NOT NULL,
    awaiting_count      BIGINT NOT NULL DEFAULT 0,
    awaiting_cents      BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, landlord_contact_id)
);

ALTER TABLE rent_awaiting_statement ENABLE ROW LEVEL SECURITY;

ALTER TABLE rent_awaiting_statement FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS rent_awaiting_statement_owner ON rent_awaiting_statement;

CREATE POLICY rent_awaiting_statement_owner ON rent_awaiting_statement
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS rent_awaiting_statement_admin ON rent_awaiting_statement;

CREATE POLICY rent_awaiting_statement_admin ON rent_awaiting_statement
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- Adds n receipts of cents to the landlord's row (n below 0 takes them away; a row left with none goes).
CREATE OR REPLACE FUNCTION rent_awaiting_move(o UUID, lc UUID, n BIGINT, cents BIGINT) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF n > 0 THEN
        INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
        VALUES (o, lc, n, cents)
        ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET
            awaiting_count = rent_awaiting_statement.awaiting_count + EXCLUDED.awaiting_count,
            awaiting_cents = rent_awaiting_statement.awaiting_cents + EXCLUDED.awaiting_cents;
    ELSIF n < 0 THEN
        UPDATE rent_awaiting_statement SET awaiting_count = awaiting_count + n, awaiting_cents = awaiting_cents + cents
            WHERE owner_id = o AND landlord_contact_id = lc;
        DELETE FROM rent_awaiting_statement WHERE owner_id = o AND landlord_contact_id = lc AND awaiting_count <= 0;
    END IF;
END
$$;

-- The receipts read through a row of transactions: taken away before its change or removal, added
-- after its change or arrival.
CREATE OR REPLACE FUNCTION rent_awaiting_on_transaction() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    k UUID;
    s BIGINT;
    r RECORD;
BEGIN
    IF TG_WHEN = 'BEFORE' THEN
        k := OLD.id;
        s := -1;
    ELSE
        k := NEW.id;
        s := 1;
    END IF;
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM transactions t
            JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND t.id = k
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, s * r.n, s * r.cents);
    END LOOP;
    IF TG_WHEN = 'AFTER' THEN
        RETURN NULL;
    ELSIF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$$;

-- The receipts read through a row of transaction_matches: taken away before its change or removal, added
-- after its change or arrival.
CREATE OR REPLACE FUNCTION rent_awaiting_on_match() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    k UUID;
    s BIGINT;
    r RECORD;
BEGIN
    IF TG_WHEN = 'BEFORE' THEN
        k := OLD.id;
        s := -1;
    ELSE
        k := NEW.id;
        s := 1;
    END IF;
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM transactions t
            JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND m.id = k
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, s * r.n, s * r.cents);
    END LOOP;
    IF TG_WHEN = 'AFTER' THEN
        RETURN NULL;
    ELSIF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$$;

-- The receipts read through a row of tenancies: taken away before its change or removal, added
-- after its change or arrival.
CREATE OR REPLACE FUNCTION rent_awaiting_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    k UUID;
    s BIGINT;
    r RECORD;
BEGIN
    IF TG_WHEN = 'BEFORE' THEN
        k := OLD.id;
        s := -1;
    ELSE
        k := NEW.id;
        s := 1;
    END IF;
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM transactions t
            JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND tn.id = k
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, s * r.n, s * r.cents);
    END LOOP;
    IF TG_WHEN = 'AFTER' THEN
        RETURN NULL;
    ELSIF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$$;

-- The receipts read through a row of properties: taken away before its change or removal, added
-- after its change or arrival.
CREATE OR REPLACE FUNCTION rent_awaiting_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    k UUID;
    s BIGINT;
    r RECORD;
BEGIN
    IF TG_WHEN = 'BEFORE' THEN
        k := OLD.id;
        s := -1;
    ELSE
        k := NEW.id;
        s := 1;
    END IF;
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM transactions t
            JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND p.id = k
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, s * r.n, s * r.cents);
    END LOOP;
    IF TG_WHEN = 'AFTER' THEN
        RETURN NULL;
    ELSIF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS rent_awaiting_txn_add ON transactions;
CREATE TRIGGER rent_awaiting_txn_add AFTER INSERT ON transactions FOR EACH ROW
    WHEN (NEW.amount_cents > 0 AND NEW.disbursement_statement_id IS NULL) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_txn_before ON transactions;
CREATE TRIGGER rent_awaiting_txn_before BEFORE UPDATE OF owner_id, amount_cents, disbursement_statement_id ON transactions FOR EACH ROW
    WHEN ((OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.amount_cents IS DISTINCT FROM NEW.amount_cents OR OLD.disbursement_statement_id IS DISTINCT FROM NEW.disbursement_statement_id) AND ((OLD.amount_cents > 0 AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.disbursement_statement_id IS NULL))) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_txn_after ON transactions;
CREATE TRIGGER rent_awaiting_txn_after AFTER UPDATE OF owner_id, amount_cents, disbursement_statement_id ON transactions FOR EACH ROW
    WHEN ((OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.amount_cents IS DISTINCT FROM NEW.amount_cents OR OLD.disbursement_statement_id IS DISTINCT FROM NEW.disbursement_statement_id) AND ((OLD.amount_cents > 0 AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.disbursement_statement_id IS NULL))) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_txn_take ON transactions;
CREATE TRIGGER rent_awaiting_txn_take BEFORE DELETE ON transactions FOR EACH ROW
    WHEN (OLD.amount_cents > 0 AND OLD.disbursement_statement_id IS NULL) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_match_add ON transaction_matches;
CREATE TRIGGER rent_awaiting_match_add AFTER INSERT ON transaction_matches FOR EACH ROW
    EXECUTE FUNCTION rent_awaiting_on_match();

DROP TRIGGER IF EXISTS rent_awaiting_match_before ON transaction_matches;
CREATE TRIGGER rent_awaiting_match_before BEFORE UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches FOR EACH ROW
    WHEN ((OLD.transaction_id IS DISTINCT FROM NEW.transaction_id OR OLD.tenancy_id IS DISTINCT FROM NEW.tenancy_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)) EXECUTE FUNCTION rent_awaiting_on_match();

DROP TRIGGER IF EXISTS rent_awaiting_match_after ON transaction_matches;
CREATE TRIGGER rent_awaiting_match_after AFTER UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches FOR EACH ROW
    WHEN ((OLD.transaction_id IS DISTINCT FROM NEW.transaction_id OR OLD.tenancy_id IS DISTINCT FROM NEW.tenancy_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)) EXECUTE FUNCTION rent_awaiting_on_match();

DROP TRIGGER IF EXISTS rent_awaiting_match_take ON transaction_matches;
CREATE TRIGGER rent_awaiting_match_take BEFORE DELETE ON transaction_matches FOR EACH ROW
    EXECUTE FUNCTION rent_awaiting_on_match();

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_add ON tenancies;
CREATE TRIGGER rent_awaiting_tenancy_add AFTER INSERT ON tenancies FOR EACH ROW
    EXECUTE FUNCTION rent_awaiting_on_tenancy();

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_before ON tenancies;
CREATE TRIGGER rent_awaiting_tenancy_before BEFORE UPDATE OF property_id, owner_id ON tenancies FOR EACH ROW
    WHEN ((OLD.property_id IS DISTINCT FROM NEW.property_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)) EXECUTE FUNCTION rent_awaiting_on_tenancy();

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_after ON tenancies;
CREATE TRIGGER rent_awaiting_tenancy_after AFTER UPDATE OF property_id, owner_id ON tenancies FOR EACH ROW
    WHEN ((OLD.property_id IS DISTINCT FROM NEW.property_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)) EXECUTE FUNCTION rent_awaiting_on_tenancy();

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_take ON tenancies;
CREATE TRIGGER rent_awaiting_tenancy_take BEFORE DELETE ON tenancies FOR EACH ROW
    EXECUTE FUNCTION rent_awaiting_on_tenancy();

DROP TRIGGER IF EXISTS rent_awaiting_property_add ON properties;
CREATE TRIGGER rent_awaiting_property_add AFTER INSERT ON properties FOR EACH ROW
    WHEN (NEW.landlord_contact_id IS NOT NULL) EXECUTE FUNCTION rent_awaiting_on_property();

DROP TRIGGER IF EXISTS rent_awaiting_property_before ON properties;
CREATE TRIGGER rent_awaiting_property_before BEFORE UPDATE OF landlord_contact_id, owner_id ON properties FOR EACH ROW
    WHEN ((OLD.landlord_contact_id IS DISTINCT FROM NEW.landlord_contact_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id) AND (OLD.landlord_contact_id IS NOT NULL OR NEW.landlord_contact_id IS NOT NULL)) EXECUTE FUNCTION rent_awaiting_on_property();

DROP TRIGGER IF EXISTS rent_awaiting_property_after ON properties;
CREATE TRIGGER rent_awaiting_property_after AFTER UPDATE OF landlord_contact_id, owner_id ON properties FOR EACH ROW
    WHEN ((OLD.landlord_contact_id IS DISTINCT FROM NEW.landlord_contact_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id) AND (OLD.landlord_contact_id IS NOT NULL OR NEW.landlord_contact_id IS NOT NULL)) EXECUTE FUNCTION rent_awaiting_on_property();

DROP TRIGGER IF EXISTS rent_awaiting_property_take ON properties;
CREATE TRIGGER rent_awaiting_property_take BEFORE DELETE ON properties FOR EACH ROW
    WHEN (OLD.landlord_contact_id IS NOT NULL) EXECUTE FUNCTION rent_awaiting_on_property();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM rent_awaiting_statement;

INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
    JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
    JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
    JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
    WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
    GROUP BY t.owner_id, p.landlord_contact_id;

SELECT set_config('app.is_admin', 'false', true);
