-- Saved bank-statement templates are kept per owner and bank name as template text.
-- The table is rebuilt because its earlier name and mapping columns could not be left empty;
-- an earlier template keeps its name as the bank name (the first of a repeated name wins).

CREATE TABLE IF NOT EXISTS csv_import_templates_new (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    bank_name     TEXT NOT NULL,
    template_spec TEXT NOT NULL,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, bank_name)
);

ALTER TABLE csv_import_templates_new ENABLE ROW LEVEL SECURITY;

ALTER TABLE csv_import_templates_new FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS csv_import_templates_owner ON csv_import_templates_new;

CREATE POLICY csv_import_templates_owner ON csv_import_templates_new
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS csv_import_templates_admin ON csv_import_templates_new;

CREATE POLICY csv_import_templates_admin ON csv_import_templates_new
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

INSERT INTO csv_import_templates_new (id, owner_id, bank_name, template_spec, created_at, updated_at)
SELECT id, owner_id, name, mapping, created_at, updated_at FROM csv_import_templates ORDER BY created_at
ON CONFLICT DO NOTHING;

DROP TABLE csv_import_templates;

ALTER TABLE IF EXISTS csv_import_templates_new RENAME TO csv_import_templates;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE csv_import_templates ADD CONSTRAINT csv_import_templates_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
