-- The trust ledger's balances read from the index alone: a landlord's entries in date and insertion
-- order with their type and amount (it takes the place of the shorter index on landlord and date).

DROP INDEX IF EXISTS idx_trust_ledger_entries_contact_date;
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_balance ON trust_ledger_entries
    (owner_id, landlord_contact_id, entry_date, created_at, entry_type, amount_cents);
