-- Accounting sync counters; open-banking re-authorisation reminder.

ALTER TABLE xero_connections ADD COLUMN last_sync_at TEXT;
ALTER TABLE xero_connections ADD COLUMN sync_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE bank_connections ADD COLUMN cdr_reminded_at TEXT;
