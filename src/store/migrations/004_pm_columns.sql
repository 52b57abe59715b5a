-- Property-manager columns of accounts.

ALTER TABLE owners ADD COLUMN account_type TEXT NOT NULL DEFAULT 'landlord';
ALTER TABLE owners ADD COLUMN pm_company_name TEXT;
ALTER TABLE owners ADD COLUMN pm_logo_s3_key TEXT;
ALTER TABLE owners ADD COLUMN locked_at TEXT;
ALTER TABLE owners ADD COLUMN subdomain TEXT;
