-- Tenant receipt preference and the landlord automatic-receipt switch.

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS tenant_receipt_pref TEXT NOT NULL DEFAULT 'unset';

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS tenant_receipt_pref_set_at TIMESTAMPTZ;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS tenant_receipt_pref_set_by TEXT;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS ll_auto_receipt BOOLEAN NOT NULL DEFAULT false;
