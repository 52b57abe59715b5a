-- Accounting-service contact of tenants.

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS xero_contact_id TEXT;
