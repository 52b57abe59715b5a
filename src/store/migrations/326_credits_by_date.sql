-- Credits by date across all accounts: the operator dashboard's rent received over the last 30 days
-- reads the window's credits alone instead of every transaction.
CREATE INDEX IF NOT EXISTS idx_transactions_credit_date ON transactions (txn_date) WHERE amount_cents > 0;
