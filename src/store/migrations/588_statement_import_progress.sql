-- A confirmed import's progress and its claim, where every node sees them: the lines to handle in
-- all and those handled so far, and the node working on it until its lease runs out. Lines are
-- stored in slices, each committed with its progress; a node that stops (or dies) under an import
-- leaves it to whichever node takes the lease next, which goes on from the lines still waiting.
ALTER TABLE statement_imports ADD COLUMN progress_total INTEGER NOT NULL DEFAULT 0;
ALTER TABLE statement_imports ADD COLUMN progress_done INTEGER NOT NULL DEFAULT 0;
ALTER TABLE statement_imports ADD COLUMN worker TEXT NOT NULL DEFAULT '';
ALTER TABLE statement_imports ADD COLUMN lease_until TEXT;
CREATE INDEX IF NOT EXISTS idx_statement_imports_importing ON statement_imports (lease_until) WHERE status = 'importing';
