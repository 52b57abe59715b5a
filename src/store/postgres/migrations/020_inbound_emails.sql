-- E-mails received through the landlord alias, recorded once each.

CREATE TABLE IF NOT EXISTS inbound_emails (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id     UUID NOT NULL,
    message_id   TEXT NOT NULL,
    from_email   TEXT NOT NULL,
    from_name    TEXT,
    to_email     TEXT NOT NULL,
    subject      TEXT NOT NULL DEFAULT '',
    body_preview TEXT,
    tenant_id    UUID,
    crm_entry_id UUID,
    processed_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE inbound_emails ENABLE ROW LEVEL SECURITY;

ALTER TABLE inbound_emails FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS inbound_emails_owner ON inbound_emails;

CREATE POLICY inbound_emails_owner ON inbound_emails
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS inbound_emails_admin ON inbound_emails;

CREATE POLICY inbound_emails_admin ON inbound_emails
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE UNIQUE INDEX IF NOT EXISTS idx_inbound_emails_msgid ON inbound_emails (message_id);

CREATE INDEX IF NOT EXISTS idx_inbound_emails_owner ON inbound_emails (owner_id, processed_at DESC);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE inbound_emails ADD CONSTRAINT inbound_emails_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inbound_emails ADD CONSTRAINT inbound_emails_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inbound_emails ADD CONSTRAINT inbound_emails_crm_entry_id_fkey FOREIGN KEY (crm_entry_id) REFERENCES crm_log (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
