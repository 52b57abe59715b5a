-- Bond lodgement submission, log visibility, inspection checklist results, reconciliation of ledger lines.

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS bond_submission_id TEXT;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS bond_submission_status TEXT;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS bond_lodgement_number TEXT;

ALTER TABLE crm_log ADD COLUMN IF NOT EXISTS visibility TEXT NOT NULL DEFAULT 'private';

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS checklist_results TEXT;

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS reconciled_at TIMESTAMPTZ;

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS reconciled_by TEXT;

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS reconciliation_status TEXT NOT NULL DEFAULT 'fresh';

ALTER TABLE transactions ADD COLUMN IF NOT EXISTS replaces_transaction_id UUID;
