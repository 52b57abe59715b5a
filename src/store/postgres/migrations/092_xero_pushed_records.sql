-- Claims of pushes to the accounting service: one row per owner, kind ("rent", "expense") and
-- local record key, inserted before the push, so that each record is sent once; the service's id
-- is filled in after the push. The audit lists an owner's newest claims.

CREATE TABLE IF NOT EXISTS xero_pushed_records (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    local_kind TEXT NOT NULL,
    local_key  TEXT NOT NULL,
    xero_id    TEXT,
    pushed_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, local_kind, local_key)
);

CREATE INDEX IF NOT EXISTS idx_xero_pushed_records_owner_pushed ON xero_pushed_records (owner_id, pushed_at DESC);

ALTER TABLE xero_pushed_records ENABLE ROW LEVEL SECURITY;

ALTER TABLE xero_pushed_records FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS xero_pushed_records_owner ON xero_pushed_records;

CREATE POLICY xero_pushed_records_owner ON xero_pushed_records
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS xero_pushed_records_admin ON xero_pushed_records;

CREATE POLICY xero_pushed_records_admin ON xero_pushed_records
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

DO $$ BEGIN
    ALTER TABLE xero_pushed_records ADD CONSTRAINT xero_pushed_records_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
