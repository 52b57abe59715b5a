-- The bank-feed sync asks, for every fetched line with a hash, whether the owner already holds a
-- line of that hash: without this index each question read all of the owner's transactions.

CREATE INDEX IF NOT EXISTS idx_transactions_provider_hash ON transactions (owner_id, provider_hash);
