-- The dashboard's activity feed reads an owner's newest rent matches since a moment: without this
-- index it joined every match of the owner to sort them (about a second for 65,000 matches).

CREATE INDEX IF NOT EXISTS idx_transaction_matches_owner_created ON transaction_matches (owner_id, created_at DESC);
