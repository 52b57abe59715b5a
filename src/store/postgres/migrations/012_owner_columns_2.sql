-- Tax and directory columns of accounts; bank-feed connection columns.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS tax_type TEXT NOT NULL DEFAULT 'individual';

ALTER TABLE owners ADD COLUMN IF NOT EXISTS tax_rate_pct DOUBLE PRECISION NOT NULL DEFAULT 33.0;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_directory_listed BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_description TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_region TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_website TEXT;

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS provider TEXT NOT NULL DEFAULT '';

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS display_name TEXT NOT NULL DEFAULT '';

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS account_name TEXT NOT NULL DEFAULT '';

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS account_id TEXT NOT NULL DEFAULT '';

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS user_token TEXT NOT NULL DEFAULT '';

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS last_synced_at TIMESTAMPTZ;

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS connection_status TEXT NOT NULL DEFAULT 'active';
