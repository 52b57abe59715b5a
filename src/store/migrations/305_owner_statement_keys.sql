-- Owner statements and the trust ledger under keys: one statement per landlord and month, one fee and
-- one disbursement entry per statement, one receipt per bank line, entry types and positive amounts
-- checked; a maintenance job billed to at most one statement line; the landlords' portal sessions,
-- kept only as the SHA-256 of their tokens.

-- Earlier duplicates give way to the first of each (a second draft of one landlord and month).
DELETE FROM owner_statement_lines WHERE statement_id IN (SELECT s.id FROM owner_statements s WHERE EXISTS (
    SELECT 1 FROM owner_statements o WHERE o.owner_id = s.owner_id AND o.landlord_contact_id = s.landlord_contact_id
    AND o.period_start = s.period_start AND (o.created_at < s.created_at OR (o.created_at = s.created_at AND o.id < s.id))));
DELETE FROM trust_ledger_entries WHERE statement_id IN (SELECT s.id FROM owner_statements s WHERE EXISTS (
    SELECT 1 FROM owner_statements o WHERE o.owner_id = s.owner_id AND o.landlord_contact_id = s.landlord_contact_id
    AND o.period_start = s.period_start AND (o.created_at < s.created_at OR (o.created_at = s.created_at AND o.id < s.id))));
UPDATE transactions SET disbursement_statement_id = NULL WHERE disbursement_statement_id IN (SELECT s.id FROM owner_statements s
    WHERE EXISTS (SELECT 1 FROM owner_statements o WHERE o.owner_id = s.owner_id AND o.landlord_contact_id = s.landlord_contact_id
    AND o.period_start = s.period_start AND (o.created_at < s.created_at OR (o.created_at = s.created_at AND o.id < s.id))));
DELETE FROM owner_statements WHERE EXISTS (SELECT 1 FROM owner_statements o WHERE o.owner_id = owner_statements.owner_id
    AND o.landlord_contact_id = owner_statements.landlord_contact_id AND o.period_start = owner_statements.period_start
    AND (o.created_at < owner_statements.created_at OR (o.created_at = owner_statements.created_at AND o.id < owner_statements.id)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_owner_statements_contact_period ON owner_statements (owner_id, landlord_contact_id, period_start);

-- The ledger rebuilt with its checks; rows that break them, and repeats of a one-per entry, are not kept.
CREATE TABLE trust_ledger_entries_new (
    id                  TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id            TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    entry_type          TEXT NOT NULL CHECK (entry_type IN ('receipt', 'adjustment', 'disbursement', 'fee', 'expense', 'refund')),
    amount_cents        INTEGER NOT NULL CHECK (amount_cents > 0),
    entry_date          TEXT NOT NULL,
    landlord_contact_id TEXT REFERENCES landlord_contacts(id),
    statement_id        TEXT REFERENCES owner_statements(id),
    property_id         TEXT REFERENCES properties(id),
    transaction_id      TEXT REFERENCES transactions(id),
    description         TEXT NOT NULL DEFAULT '',
    notes               TEXT,
    -- "system" or "pm".
    created_by          TEXT NOT NULL DEFAULT 'system',
    created_at          TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO trust_ledger_entries_new (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, statement_id,
    property_id, transaction_id, description, notes, created_by, created_at)
SELECT id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, statement_id, property_id, transaction_id,
    description, notes, created_by, created_at FROM trust_ledger_entries e
WHERE entry_type IN ('receipt', 'adjustment', 'disbursement', 'fee', 'expense', 'refund') AND amount_cents > 0
  AND NOT EXISTS (SELECT 1 FROM trust_ledger_entries o WHERE o.entry_type = e.entry_type AND o.entry_type IN ('fee', 'disbursement')
      AND o.statement_id = e.statement_id AND (o.created_at < e.created_at OR (o.created_at = e.created_at AND o.id < e.id)))
  AND NOT EXISTS (SELECT 1 FROM trust_ledger_entries o WHERE o.entry_type = 'receipt' AND e.entry_type = 'receipt'
      AND o.transaction_id = e.transaction_id AND (o.created_at < e.created_at OR (o.created_at = e.created_at AND o.id < e.id)));
DROP TABLE trust_ledger_entries;
ALTER TABLE trust_ledger_entries_new RENAME TO trust_ledger_entries;
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_owner ON trust_ledger_entries (owner_id, entry_date DESC, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_owner_contact ON trust_ledger_entries (owner_id, landlord_contact_id);
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_contact_date ON trust_ledger_entries (owner_id, landlord_contact_id, entry_date);
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_fee ON trust_ledger_entries (statement_id) WHERE entry_type = 'fee';
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_disbursement ON trust_ledger_entries (statement_id) WHERE entry_type = 'disbursement';
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_transaction_receipt ON trust_ledger_entries (transaction_id) WHERE entry_type = 'receipt';

CREATE INDEX IF NOT EXISTS idx_transactions_owner_disbursement ON transactions (owner_id, disbursement_statement_id);

ALTER TABLE owner_statement_lines ADD COLUMN maintenance_request_id TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_owner_statement_lines_maintenance ON owner_statement_lines (maintenance_request_id) WHERE maintenance_request_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS owner_portal_sessions (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    contact_id TEXT NOT NULL,
    owner_id   TEXT NOT NULL,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TEXT NOT NULL,
    created_ip TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_owner_portal_sessions_contact ON owner_portal_sessions (contact_id, expires_at);
