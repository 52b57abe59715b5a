-- The matches an insert adds are read for the rent awaiting a statement once per statement, from
-- the statement's new rows, instead of once per row: a matching pass writes its matches 250 to a
-- statement (10,000 after a statement import at 2,000 properties), and the row trigger ran its
-- function and four-table lookup for each. A match the insert left (its line had one already) is
-- not among the new rows, as it fired no row trigger before; a match an insert turned into an update
-- is counted by the update's triggers, as before.

DROP TRIGGER IF EXISTS rent_awaiting_match_add ON transaction_matches;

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
            WHERE t.amount_cents > 0 AND t.disbursement_statement_id IS NULL AND p.landlord_contact_id IS NOT NULL
            GROUP BY t.owner_id, p.landlord_contact_id LOOP
        PERFORM rent_awaiting_move(r.o, r.lc, r.n, r.cents);
    END LOOP;
    RETURN NULL;
END
$$;

CREATE TRIGGER rent_awaiting_match_add AFTER INSERT ON transaction_matches REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION rent_awaiting_on_matches_added();
