-- A tenancy's payments are read from its matches joined to their bank lines: the tenancy's index
-- now holds the owner and the bank line too, so the matches are read from the index alone instead
-- of each being looked up in the table (a quarter of the rent ledger's reads).
DROP INDEX IF EXISTS idx_transaction_matches_tenancy;
CREATE INDEX IF NOT EXISTS idx_transaction_matches_tenancy ON transaction_matches (tenancy_id, owner_id, transaction_id);
