-- Indexes of the ledger; a re-imported statement row is refused by its import hash.

CREATE INDEX IF NOT EXISTS idx_transactions_active_date ON transactions (owner_id, txn_date DESC, created_at DESC) WHERE match_status <> 'ignored';

CREATE INDEX IF NOT EXISTS idx_transactions_expense_property ON transactions (expense_property_id) WHERE expense_property_id IS NOT NULL;

CREATE UNIQUE INDEX IF NOT EXISTS idx_transactions_import_hash ON transactions (owner_id, import_hash) WHERE import_hash IS NOT NULL;

CREATE INDEX IF NOT EXISTS idx_transactions_reconcile_queue ON transactions (owner_id, reconciliation_status, txn_date DESC) WHERE reconciliation_status NOT IN ('fresh', 'replaced_by_bank');

CREATE INDEX IF NOT EXISTS idx_transactions_replaces ON transactions (replaces_transaction_id) WHERE replaces_transaction_id IS NOT NULL;

CREATE INDEX IF NOT EXISTS idx_transactions_status_date ON transactions (match_status, txn_date);

CREATE INDEX IF NOT EXISTS idx_transactions_unmatched_credits ON transactions (owner_id, amount_cents, id) WHERE match_status = 'unmatched' AND amount_cents > 0;
