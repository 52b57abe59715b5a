-- Stored objects whose row has not committed yet. A key is recorded here (and committed) before
-- its object is written, and the record is removed in the transaction that writes the row naming
-- the object; a record that outlives its upload by an hour marks an object a crash left without
-- a row, and the sweep deletes both.

CREATE TABLE IF NOT EXISTS pending_objects (
    s3_key     TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_pending_objects_created ON pending_objects (created_at);
