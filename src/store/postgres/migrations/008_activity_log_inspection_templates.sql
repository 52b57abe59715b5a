-- Activity feed rebuilt with its summary column (earlier rows are discarded); inspection room templates.

DROP TABLE IF EXISTS activity_log;

CREATE TABLE IF NOT EXISTS activity_log (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    actor_id    TEXT,
    property_id UUID,
    tenancy_id  UUID,
    action      TEXT NOT NULL,
    summary     TEXT,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE activity_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE activity_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS activity_log_owner ON activity_log;

CREATE POLICY activity_log_owner ON activity_log
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS activity_log_admin ON activity_log;

CREATE POLICY activity_log_admin ON activity_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_activity_log_owner ON activity_log (owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS inspection_templates (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    property_id UUID NOT NULL,
    items       TEXT NOT NULL DEFAULT '[]',
    updated_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, property_id)
);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE activity_log ADD CONSTRAINT activity_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspection_templates ADD CONSTRAINT inspection_templates_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspection_templates ADD CONSTRAINT inspection_templates_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
