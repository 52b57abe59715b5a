-- The rent awaiting a statement counts the matched income only, as the trust ledger's list of the
-- receipts awaiting one reads it (the one rule of matched income: a positive line whose status is
-- matched, matched to a tenancy of its own account): each trigger reads the line's status beside
-- its amount, and the updates of a line they follow include its status.

DROP TRIGGER IF EXISTS rent_awaiting_txn_add;
CREATE TRIGGER rent_awaiting_txn_add
AFTER INSERT ON transactions
WHEN NEW.amount_cents > 0 AND NEW.match_status = 'matched' AND NEW.disbursement_statement_id IS NULL
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_txn_before;
CREATE TRIGGER rent_awaiting_txn_before
BEFORE UPDATE OF owner_id, amount_cents, match_status, disbursement_statement_id ON transactions
WHEN (OLD.owner_id IS NOT NEW.owner_id OR OLD.amount_cents IS NOT NEW.amount_cents
    OR OLD.match_status IS NOT NEW.match_status
    OR OLD.disbursement_statement_id IS NOT NEW.disbursement_statement_id)
    AND ((OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched' AND NEW.disbursement_statement_id IS NULL))
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND t.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND t.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_txn_after;
CREATE TRIGGER rent_awaiting_txn_after
AFTER UPDATE OF owner_id, amount_cents, match_status, disbursement_statement_id ON transactions
WHEN (OLD.owner_id IS NOT NEW.owner_id OR OLD.amount_cents IS NOT NEW.amount_cents
    OR OLD.match_status IS NOT NEW.match_status
    OR OLD.disbursement_statement_id IS NOT NEW.disbursement_statement_id)
    AND ((OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL) OR (NEW.amount_cents > 0 AND NEW.match_status = 'matched' AND NEW.disbursement_statement_id IS NULL))
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_txn_take;
CREATE TRIGGER rent_awaiting_txn_take
BEFORE DELETE ON transactions
WHEN OLD.amount_cents > 0 AND OLD.match_status = 'matched' AND OLD.disbursement_statement_id IS NULL
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND t.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND t.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM transactions t
        CROSS JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND t.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_match_add;
CREATE TRIGGER rent_awaiting_match_add
AFTER INSERT ON transaction_matches
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_match_before;
CREATE TRIGGER rent_awaiting_match_before
BEFORE UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches
WHEN OLD.transaction_id IS NOT NEW.transaction_id OR OLD.tenancy_id IS NOT NEW.tenancy_id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND m.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND m.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_match_after;
CREATE TRIGGER rent_awaiting_match_after
AFTER UPDATE OF transaction_id, tenancy_id, owner_id ON transaction_matches
WHEN OLD.transaction_id IS NOT NEW.transaction_id OR OLD.tenancy_id IS NOT NEW.tenancy_id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_match_take;
CREATE TRIGGER rent_awaiting_match_take
BEFORE DELETE ON transaction_matches
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND m.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND m.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM transaction_matches m
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND m.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_add;
CREATE TRIGGER rent_awaiting_tenancy_add
AFTER INSERT ON tenancies
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_before;
CREATE TRIGGER rent_awaiting_tenancy_before
BEFORE UPDATE OF property_id, owner_id ON tenancies
WHEN OLD.property_id IS NOT NEW.property_id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND tn.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND tn.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_after;
CREATE TRIGGER rent_awaiting_tenancy_after
AFTER UPDATE OF property_id, owner_id ON tenancies
WHEN OLD.property_id IS NOT NEW.property_id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_tenancy_take;
CREATE TRIGGER rent_awaiting_tenancy_take
BEFORE DELETE ON tenancies
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND tn.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND tn.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM tenancies tn
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        CROSS JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND tn.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_property_add;
CREATE TRIGGER rent_awaiting_property_add
AFTER INSERT ON properties
WHEN NEW.landlord_contact_id IS NOT NULL
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_property_before;
CREATE TRIGGER rent_awaiting_property_before
BEFORE UPDATE OF landlord_contact_id, owner_id ON properties
WHEN (OLD.landlord_contact_id IS NOT NEW.landlord_contact_id OR OLD.owner_id IS NOT NEW.owner_id)
    AND (OLD.landlord_contact_id IS NOT NULL OR NEW.landlord_contact_id IS NOT NULL)
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND p.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND p.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = OLD.id);
END;

DROP TRIGGER IF EXISTS rent_awaiting_property_after;
CREATE TRIGGER rent_awaiting_property_after
AFTER UPDATE OF landlord_contact_id, owner_id ON properties
WHEN (OLD.landlord_contact_id IS NOT NEW.landlord_contact_id OR OLD.owner_id IS NOT NEW.owner_id)
    AND (OLD.landlord_contact_id IS NOT NULL OR NEW.landlord_contact_id IS NOT NULL)
BEGIN
    INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
    SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = NEW.id
        GROUP BY t.owner_id, p.landlord_contact_id
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET awaiting_count = awaiting_count + excluded.awaiting_count,
        awaiting_cents = awaiting_cents + excluded.awaiting_cents;
END;

DROP TRIGGER IF EXISTS rent_awaiting_property_take;
CREATE TRIGGER rent_awaiting_property_take
BEFORE DELETE ON properties
WHEN OLD.landlord_contact_id IS NOT NULL
BEGIN
    UPDATE rent_awaiting_statement SET
        awaiting_count = awaiting_count - (SELECT COUNT(*) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND p.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id),
        awaiting_cents = awaiting_cents - (SELECT COALESCE(SUM(t.amount_cents), 0) FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            AND p.id = OLD.id AND t.owner_id = rent_awaiting_statement.owner_id AND p.landlord_contact_id = rent_awaiting_statement.landlord_contact_id)
    WHERE (owner_id, landlord_contact_id) IN (SELECT t.owner_id, p.landlord_contact_id FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = OLD.id);
    DELETE FROM rent_awaiting_statement WHERE awaiting_count <= 0 AND (owner_id, landlord_contact_id) IN (
        SELECT t.owner_id, p.landlord_contact_id FROM properties p
        CROSS JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id
        CROSS JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = tn.owner_id
        CROSS JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id
        WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
        AND p.id = OLD.id);
END;

-- The rows already there, worked out afresh by the same rule.
DELETE FROM rent_awaiting_statement;

INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
    JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
    JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = t.owner_id
    JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
    WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL
    AND p.landlord_contact_id IS NOT NULL
    GROUP BY t.owner_id, p.landlord_contact_id;
