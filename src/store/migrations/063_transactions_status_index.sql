-- The transactions list by status, newest first, and its "Older" pages: a page of one status (or of
-- every status but one) is read in (txn_date, created_at, id) order from a cursor.

CREATE INDEX IF NOT EXISTS idx_transactions_status_list ON transactions (owner_id, match_status, txn_date DESC, created_at DESC);
