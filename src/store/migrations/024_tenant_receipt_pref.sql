-- Tenant receipt preference and the landlord automatic-receipt switch.

ALTER TABLE tenancies ADD COLUMN tenant_receipt_pref TEXT NOT NULL DEFAULT 'unset';
ALTER TABLE tenancies ADD COLUMN tenant_receipt_pref_set_at TEXT;
ALTER TABLE tenancies ADD COLUMN tenant_receipt_pref_set_by TEXT;
ALTER TABLE tenancies ADD COLUMN ll_auto_receipt INTEGER NOT NULL DEFAULT 0;
