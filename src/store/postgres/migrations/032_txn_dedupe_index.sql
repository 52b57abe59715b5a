-- Lookup of ledger lines by day and amount (not unique: equal payments on one day occur).

CREATE INDEX IF NOT EXISTS idx_transactions_owner_date_amount ON transactions (owner_id, txn_date, amount_cents);
