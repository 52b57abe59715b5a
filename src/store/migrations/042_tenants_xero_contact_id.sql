-- Accounting-service contact of tenants.

ALTER TABLE tenants ADD COLUMN xero_contact_id TEXT;
