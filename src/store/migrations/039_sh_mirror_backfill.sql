-- Contractor e-mail, tenancy activation, documents shared with tenants, tenant sign-off of inspections.

ALTER TABLE tradies ADD COLUMN email TEXT;
ALTER TABLE tenancies ADD COLUMN activated_at TEXT;
ALTER TABLE documents ADD COLUMN shared_with_tenant INTEGER NOT NULL DEFAULT 0;
ALTER TABLE inspections ADD COLUMN signoff_requested_at TEXT;
ALTER TABLE inspections ADD COLUMN tenant_acknowledged_at TEXT;
ALTER TABLE inspections ADD COLUMN tenant_acknowledged_by TEXT;
ALTER TABLE inspections ADD COLUMN tenant_ack_name TEXT;
ALTER TABLE inspections ADD COLUMN tenant_ack_ip TEXT;
