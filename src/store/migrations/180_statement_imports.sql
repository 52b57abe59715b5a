-- Bank statements read by an upload and waiting for the landlord's confirm: one row per upload
-- with the preview's summary, and its lines in the preview's order (newest first). The confirm
-- reads the lines from here, so the page never carries them; the lines go when the import is
-- confirmed or cancelled, and everything older than a day goes with the daily sweep.
--
-- status: 'preview' (waiting), 'importing' (confirmed, being stored), 'done' (imported_count and
-- skipped_count hold the result), 'failed'. unread_lines lists the first lines that were not read,
-- one "line:field" a line.

CREATE TABLE IF NOT EXISTS statement_imports (
    id             TEXT NOT NULL PRIMARY KEY,
    owner_id       TEXT NOT NULL,
    filename       TEXT NOT NULL DEFAULT '',
    bank           TEXT NOT NULL DEFAULT '',
    status         TEXT NOT NULL DEFAULT 'preview',
    line_count     INTEGER NOT NULL DEFAULT 0,
    new_count      INTEGER NOT NULL DEFAULT 0,
    dup_count      INTEGER NOT NULL DEFAULT 0,
    credit_cents   INTEGER NOT NULL DEFAULT 0,
    debit_cents    INTEGER NOT NULL DEFAULT 0,
    first_date     TEXT NOT NULL DEFAULT '',
    last_date      TEXT NOT NULL DEFAULT '',
    unread_count   INTEGER NOT NULL DEFAULT 0,
    unread_lines   TEXT NOT NULL DEFAULT '',
    imported_count INTEGER NOT NULL DEFAULT 0,
    skipped_count  INTEGER NOT NULL DEFAULT 0,
    created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_statement_imports_owner ON statement_imports (owner_id, created_at);

CREATE INDEX IF NOT EXISTS idx_statement_imports_created ON statement_imports (created_at);

CREATE TABLE IF NOT EXISTS statement_import_lines (
    import_id     TEXT NOT NULL,
    seq           INTEGER NOT NULL,
    owner_id      TEXT NOT NULL,
    line_index    INTEGER NOT NULL,
    txn_date      TEXT NOT NULL,
    description   TEXT NOT NULL DEFAULT '',
    amount_cents  INTEGER NOT NULL,
    txn_type      TEXT NOT NULL,
    reference     TEXT NOT NULL DEFAULT '',
    particulars   TEXT NOT NULL DEFAULT '',
    code          TEXT NOT NULL DEFAULT '',
    other_account TEXT NOT NULL DEFAULT '',
    import_hash   TEXT NOT NULL,
    is_duplicate  INTEGER NOT NULL DEFAULT 0,
    excluded      INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (import_id, seq)
);
