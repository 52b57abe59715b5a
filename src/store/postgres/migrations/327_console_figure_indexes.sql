-- The operator dashboard's windows read from indexes that hold what they need: the window's credits
-- with their ids and amounts (replacing the date-only index of 326), and sign-ins by time with the
-- account, for the counts of today, this week and this month.
DROP INDEX IF EXISTS idx_transactions_credit_date;
CREATE INDEX IF NOT EXISTS idx_transactions_credit_date ON transactions (txn_date, id, amount_cents) WHERE amount_cents > 0;
CREATE INDEX IF NOT EXISTS idx_login_events_created ON login_events (created_at, owner_id);
