-- Tax and directory columns of accounts; bank-feed connection columns.

ALTER TABLE owners ADD COLUMN tax_type TEXT NOT NULL DEFAULT 'individual';
ALTER TABLE owners ADD COLUMN tax_rate_pct REAL NOT NULL DEFAULT 33.0;
ALTER TABLE owners ADD COLUMN pm_directory_listed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE owners ADD COLUMN pm_description TEXT;
ALTER TABLE owners ADD COLUMN pm_region TEXT;
ALTER TABLE owners ADD COLUMN pm_website TEXT;

ALTER TABLE bank_connections ADD COLUMN provider TEXT NOT NULL DEFAULT '';
ALTER TABLE bank_connections ADD COLUMN display_name TEXT NOT NULL DEFAULT '';
ALTER TABLE bank_connections ADD COLUMN account_name TEXT NOT NULL DEFAULT '';
ALTER TABLE bank_connections ADD COLUMN account_id TEXT NOT NULL DEFAULT '';
ALTER TABLE bank_connections ADD COLUMN user_token TEXT NOT NULL DEFAULT '';
ALTER TABLE bank_connections ADD COLUMN last_synced_at TEXT;
ALTER TABLE bank_connections ADD COLUMN connection_status TEXT NOT NULL DEFAULT 'active';
