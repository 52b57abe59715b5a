-- The operator dashboard's transaction figures read from indexes that also hold each row's account,
-- which the row policies of the cloud database test on every row read (an index without it sends
-- each row to the table): the rows by status and date, counted a status range and a span of dates at
-- a time, and the window's credits with their match rows, probed by transaction.
CREATE INDEX IF NOT EXISTS idx_transactions_status_date_owner ON transactions (match_status, txn_date, owner_id);
DROP INDEX IF EXISTS idx_transactions_credit_date;
CREATE INDEX IF NOT EXISTS idx_transactions_credit_date ON transactions (txn_date, id, amount_cents, owner_id) WHERE amount_cents > 0;
CREATE INDEX IF NOT EXISTS idx_transaction_matches_transaction_owner ON transaction_matches (transaction_id, owner_id);
