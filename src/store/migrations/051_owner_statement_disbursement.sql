-- The owner statement that took a ledger line in, and when it was paid out;
-- the matches of a tenancy.

ALTER TABLE transactions ADD COLUMN disbursement_statement_id TEXT;
ALTER TABLE transactions ADD COLUMN disbursed_at TEXT;

CREATE INDEX IF NOT EXISTS idx_transaction_matches_tenancy ON transaction_matches (tenancy_id);
