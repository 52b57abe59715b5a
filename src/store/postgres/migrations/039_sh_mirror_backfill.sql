-- Contractor e-mail, tenancy activation, documents shared with tenants, tenant sign-off of inspections.

ALTER TABLE tradies ADD COLUMN IF NOT EXISTS email TEXT;

ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS activated_at TIMESTAMPTZ;

ALTER TABLE documents ADD COLUMN IF NOT EXISTS shared_with_tenant INTEGER NOT NULL DEFAULT 0;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS signoff_requested_at TIMESTAMPTZ;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS tenant_acknowledged_at TIMESTAMPTZ;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS tenant_acknowledged_by TEXT;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS tenant_ack_name TEXT;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS tenant_ack_ip TEXT;
