-- Every trust entry a statement line writes names its line, so that a line added by hand writes
-- its entry as a generated one does and removing a line takes exactly its entry with it; a
-- statement may then hold several fee lines (letting, inspection, renewal), one entry each. A
-- statement line may be taken from an expense entered by hand, once.
ALTER TABLE trust_ledger_entries ADD COLUMN statement_line_id TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_line ON trust_ledger_entries (statement_line_id)
    WHERE statement_line_id IS NOT NULL;

ALTER TABLE owner_statement_lines ADD COLUMN expense_id TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_owner_statement_lines_expense ON owner_statement_lines (expense_id)
    WHERE expense_id IS NOT NULL;

-- The entries already there: each bank line's entry to its line, each fee entry to its statement's
-- management fee line.
UPDATE trust_ledger_entries SET statement_line_id = (SELECT l.id FROM owner_statement_lines l
    WHERE l.statement_id = trust_ledger_entries.statement_id AND l.owner_id = trust_ledger_entries.owner_id
    AND l.transaction_id = trust_ledger_entries.transaction_id ORDER BY l.sort_order, l.id LIMIT 1)
    WHERE statement_id IS NOT NULL AND transaction_id IS NOT NULL AND entry_type IN ('receipt', 'expense');
UPDATE trust_ledger_entries SET statement_line_id = (SELECT l.id FROM owner_statement_lines l
    WHERE l.statement_id = trust_ledger_entries.statement_id AND l.owner_id = trust_ledger_entries.owner_id
    AND l.line_type = 'management_fee' ORDER BY l.sort_order, l.id LIMIT 1)
    WHERE statement_id IS NOT NULL AND entry_type = 'fee' AND statement_line_id IS NULL;

-- One fee entry per statement holds for the entries of no line only.
DROP INDEX IF EXISTS idx_trust_ledger_entries_statement_fee;
CREATE UNIQUE INDEX IF NOT EXISTS idx_trust_ledger_entries_statement_fee ON trust_ledger_entries (statement_id)
    WHERE entry_type = 'fee' AND statement_line_id IS NULL;
