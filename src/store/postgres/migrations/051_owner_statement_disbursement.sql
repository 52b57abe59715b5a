-- The owner statement that took a ledger line in, and when it was paid out;
-- the matches of a tenancy.

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS disbursement_statement_id UUID;

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS disbursed_at TIMESTAMPTZ;

CREATE INDEX IF NOT EXISTS idx_transaction_matches_tenancy ON transaction_matches (tenancy_id);
