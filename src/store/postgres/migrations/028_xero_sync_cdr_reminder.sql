-- Accounting sync counters; open-banking re-authorisation reminder.

ALTER TABLE xero_connections ADD COLUMN IF NOT EXISTS last_sync_at TIMESTAMPTZ;

ALTER TABLE xero_connections ADD COLUMN IF NOT EXISTS sync_count INTEGER NOT NULL DEFAULT 0;

ALTER TABLE bank_connections ADD COLUMN IF NOT EXISTS cdr_reminded_at TIMESTAMPTZ;
