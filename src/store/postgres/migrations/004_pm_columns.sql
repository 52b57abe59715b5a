-- Property-manager columns of accounts.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS account_type TEXT NOT NULL DEFAULT 'landlord';

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_company_name TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_logo_s3_key TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS locked_at TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS subdomain TEXT;
