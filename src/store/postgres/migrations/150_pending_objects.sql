-- Stored objects whose row has not committed yet. A key is recorded here (and committed) before
-- its object is written, and the record is removed in the transaction that writes the row naming
-- the object; a record that outlives its upload by an hour marks an object a crash left without
-- a row, and the sweep deletes both.

CREATE TABLE IF NOT EXISTS pending_objects (
    s3_key     TEXT NOT NULL PRIMARY KEY,
    owner_id   UUID NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_pending_objects_created ON pending_objects (created_at);

ALTER TABLE pending_objects ENABLE ROW LEVEL SECURITY;

ALTER TABLE pending_objects FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS pending_objects_owner ON pending_objects;

CREATE POLICY pending_objects_owner ON pending_objects
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS pending_objects_admin ON pending_objects;

CREATE POLICY pending_objects_admin ON pending_objects
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
