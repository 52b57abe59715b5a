-- The rent awaiting a statement counts the matched income only, as the trust ledger's list of the
-- receipts awaiting one reads it (the one rule of matched income: a positive line whose status is
-- matched, matched to a tenancy of its own account). Its upkeep is made from its registry entry,
-- which reads the line's status; the rows already there are worked out afresh by the same rule.
DELETE FROM rent_awaiting_statement;

INSERT INTO rent_awaiting_statement (owner_id, landlord_contact_id, awaiting_count, awaiting_cents)
SELECT t.owner_id, p.landlord_contact_id, COUNT(*), SUM(t.amount_cents) FROM transactions t
    JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id
    JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = m.owner_id
    JOIN properties p ON p.id = tn.property_id AND p.owner_id = t.owner_id
    WHERE t.amount_cents > 0 AND t.match_status = 'matched' AND t.disbursement_statement_id IS NULL
    AND p.landlord_contact_id IS NOT NULL
    GROUP BY t.owner_id, p.landlord_contact_id;
