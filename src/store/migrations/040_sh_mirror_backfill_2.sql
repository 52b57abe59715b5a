-- Bond lodgement submission, log visibility, inspection checklist results, reconciliation of ledger lines.

ALTER TABLE tenancies ADD COLUMN bond_submission_id TEXT;
ALTER TABLE tenancies ADD COLUMN bond_submission_status TEXT;
ALTER TABLE tenancies ADD COLUMN bond_lodgement_number TEXT;
ALTER TABLE crm_log ADD COLUMN visibility TEXT NOT NULL DEFAULT 'private';
ALTER TABLE inspections ADD COLUMN checklist_results TEXT;
ALTER TABLE transactions ADD COLUMN reconciled_at TEXT;
ALTER TABLE transactions ADD COLUMN reconciled_by TEXT;
ALTER TABLE transactions ADD COLUMN reconciliation_status TEXT NOT NULL DEFAULT 'fresh';
ALTER TABLE transactions ADD COLUMN replaces_transaction_id TEXT;
