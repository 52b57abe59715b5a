-- The trust ledger's balances read from the index alone, with the entry id as the last key of the
-- order: a landlord's balance after one entry is a range of this index (it takes the place of the
-- index without the id).

DROP INDEX IF EXISTS idx_trust_ledger_entries_balance;
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_running ON trust_ledger_entries
    (owner_id, landlord_contact_id, entry_date, created_at, id, entry_type, amount_cents);
