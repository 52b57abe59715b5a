-- The rent awaiting a statement counts the matched income only, as the trust ledger's list of the
-- receipts awaiting one reads it (the one rule of matched income: a positive line whose status is
-- matched, matched to a tenancy of its own account): each trigger reads the line's status beside
-- its amount, and the updates of a line they follow include its status.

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
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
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
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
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
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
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
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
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

CREATE OR REPLACE FUNCTION rent_awaiting_on_transactions_added() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    r RECORD;
BEGIN
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM added t
            JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, r.n, r.cents);
    END LOOP;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION rent_awaiting_on_matches_added() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    r RECORD;
BEGIN
    FOR r IN SELECT t.owner_id AS o, p.landlord_contact_id AS lc, COUNT(*)::bigint AS n, SUM(t.amount_cents)::bigint AS cents
            FROM added m
            JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
            JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
            JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
            WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, r.n, r.cents);
    END LOOP;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS rent_awaiting_txn_before ON transactions;
CREATE TRIGGER rent_awaiting_txn_before BEFORE UPDATE OF owner_id, amount_cents, match_status, disbursement_statement_id ON transactions FOR EACH ROW
    WHEN ((OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.amount_cents IS DISTINCT FROM NEW.amount_cents OR OLD.match_status IS DISTINCT FROM NEW.match_status OR OLD.disbursement_statement_id IS DISTINCT FROM NEW.disbursement_statement_id) AND ((OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched' AND NEW.disbursement_statement_id IS NULL))) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_txn_after ON transactions;
CREATE TRIGGER rent_awaiting_txn_after AFTER UPDATE OF owner_id, amount_cents, match_status, disbursement_statement_id ON transactions FOR EACH ROW
    WHEN ((OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.amount_cents IS DISTINCT FROM NEW.amount_cents OR OLD.match_status IS DISTINCT FROM NEW.match_status OR OLD.disbursement_statement_id IS DISTINCT FROM NEW.disbursement_statement_id) AND ((OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched' AND NEW.disbursement_statement_id IS NULL))) EXECUTE FUNCTION rent_awaiting_on_transaction();

DROP TRIGGER IF EXISTS rent_awaiting_txn_take ON transactions;
CREATE TRIGGER rent_awaiting_txn_take BEFORE DELETE ON transactions FOR EACH ROW
    WHEN (OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL) EXECUTE FUNCTION rent_awaiting_on_transaction();

-- The rows already there, worked out afresh by the same rule, past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM rent_awaiting_statement;

INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
    JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
    JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
    JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
    WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL
    AND p.landlord_contact_id IS NOT NULL
    GROUP BY t.owner_id, p.landlord_contact_id;

SELECT set_config('app.is_admin', 'false', true);
