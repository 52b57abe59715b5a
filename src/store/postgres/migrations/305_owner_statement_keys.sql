-- Owner statements and the trust ledger under keys: one statement per landlord and month, one fee and
-- one disbursement entry per statement, one receipt per bank line, entry types and positive amounts
-- checked; a maintenance job billed to at most one statement line; the landlords' portal sessions,
-- kept only as the SHA-256 of their tokens.

-- Earlier duplicates give way to the first of each (a second draft of one landlord and month).
CREATE TEMPORARY TABLE tb_dup_statements ON COMMIT DROP AS SELECT s.id FROM owner_statements s WHERE EXISTS (
    SELECT 1 FROM owner_statements o WHERE o.owner_id = s.owner_id AND o.landlord_contact_id = s.landlord_contact_id
    AND o.period_start = s.period_start AND (o.created_at < s.created_at OR (o.created_at = s.created_at AND o.id < s.id)));
DELETE FROM owner_statement_lines WHERE statement_id IN (SELECT id FROM tb_dup_statements);
DELETE FROM trust_ledger_entries WHERE statement_id IN (SELECT id FROM tb_dup_statements);
UPDATE transactions SET disbursement_statement_id = NULL WHERE disbursement_statement_id IN (SELECT id FROM tb_dup_statements);
DELETE FROM owner_statements WHERE id IN (SELECT id FROM tb_dup_statements);
CREATE UNIQUE INDEX IF NOT EXISTS idx_owner_statements_contact_period ON owner_statements (owner_id, landlord_contact_id, period_start);

-- Rows that break the ledger's checks, and repeats of a one-per entry, are not kept.
DELETE FROM trust_ledger_entries WHERE entry_type NOT IN ('receipt', 'adjustment', 'disbursement', 'fee', 'expense', 'refund')
    OR amount_cents <= 0;
DELETE FROM trust_ledger_entries e WHERE EXISTS (SELECT 1 FROM trust_ledger_entries o WHERE o.entry_type = e.entry_type
    AND ((o.entry_type IN ('fee', 'disbursement') AND o.statement_id = e.statement_id)
         OR (o.entry_type = 'receipt' AND o.transaction_id = e.transaction_id))
    AND (o.created_at < e.created_at OR (o.created_at = e.created_at AND o.id < e.id)));
ALTER TABLE trust_ledger_entries DROP CONSTRAINT IF EXISTS trust_ledger_entries_entry_type_check;
ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_entry_type_check
    CHECK (entry_type IN ('receipt', 'adjustment', 'disbursement', 'fee', 'expense', 'refund'));
ALTER TABLE trust_ledger_entries DROP CONSTRAINT IF EXISTS trust_ledger_entries_amount_cents_check;
ALTER TABLE trust_ledger_entries ADD CONSTRAINT trust_ledger_entries_amount_cents_check CHECK (amount_cents > 0);
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_contact_date ON trust_ledger_entries (owner_id, landlord_contact_id, entry_date);
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_fee ON trust_ledger_entries (statement_id) WHERE entry_type = 'fee';
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_disbursement ON trust_ledger_entries (statement_id) WHERE entry_type = 'disbursement';
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_transaction_receipt ON trust_ledger_entries (transaction_id) WHERE entry_type = 'receipt';

CREATE INDEX IF NOT EXISTS idx_transactions_owner_disbursement ON transactions (owner_id, disbursement_statement_id);

ALTER TABLE owner_statement_lines ADD COLUMN IF NOT EXISTS maintenance_request_id UUID;
CREATE UNIQUE INDEX IF NOT EXISTS idx_owner_statement_lines_maintenance ON owner_statement_lines (maintenance_request_id) WHERE maintenance_request_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS owner_portal_sessions (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    contact_id UUID NOT NULL,
    owner_id   UUID NOT NULL,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TIMESTAMPTZ NOT NULL,
    created_ip TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_owner_portal_sessions_contact ON owner_portal_sessions (contact_id, expires_at);

ALTER TABLE owner_portal_sessions ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_portal_sessions FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_portal_sessions_owner ON owner_portal_sessions;

CREATE POLICY owner_portal_sessions_owner ON owner_portal_sessions
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_portal_sessions_admin ON owner_portal_sessions;

CREATE POLICY owner_portal_sessions_admin ON owner_portal_sessions
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
