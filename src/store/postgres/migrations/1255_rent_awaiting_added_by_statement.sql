-- The transactions an insert adds are read for the rent awaiting a statement once per statement,
-- from the statement's new rows, instead of once per row: a statement import adds its lines 250 to
-- a statement, and the row trigger ran its function and four-table lookup for each line (about a
-- fifth of a 100,000-line import's inserts). A new line counts only when its match was written
-- before it in the same transaction (the match's key to its line is checked at commit), as before.

DROP TRIGGER IF EXISTS rent_awaiting_txn_add ON transactions;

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
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, r.n, r.cents);
    END LOOP;
    RETURN NULL;
END
$$;

CREATE TRIGGER rent_awaiting_txn_add AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION rent_awaiting_on_transactions_added();
