-- The provider-hash index holds only the rows that carry a hash. Hand-entered and imported rows
-- have none; counted in the full index, they made the planner judge it useless for an owner with
-- many such rows and read every one of the owner's transactions for each fetched bank line.

DROP INDEX IF EXISTS idx_transactions_provider_hash;

CREATE INDEX IF NOT EXISTS idx_transactions_provider_hash ON transactions (owner_id, provider_hash) WHERE provider_hash IS NOT NULL;
