-- The transactions export and the full transactions list read the owner's ledger newest first by
-- date, then created, then id. The date index held only the date, so each day's lines were sorted
-- after they were read (on SQLite the sort of the whole ledger's days grew faster than the
-- ledger). The index now holds the whole order: the export is one range of it read in its order.
-- Every statement that read the date index reads its first columns as before.
DROP INDEX IF EXISTS idx_transactions_date;
CREATE INDEX IF NOT EXISTS idx_transactions_date ON transactions (owner_id, txn_date DESC, created_at DESC, id DESC);
