-- Quotes and invoices that tradespeople send for a maintenance job; bounce and complaint notices
-- of outgoing mail.

CREATE TABLE IF NOT EXISTS tradie_quotes (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    maintenance_request_id UUID NOT NULL,
    tradie_id              UUID NOT NULL,
    uploader_profile_id    UUID NOT NULL,
    amount_cents           BIGINT NOT NULL,
    description            TEXT,
    status                 TEXT NOT NULL DEFAULT 'submitted',
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now(),
    decided_at             TIMESTAMPTZ
);

ALTER TABLE tradie_quotes ENABLE ROW LEVEL SECURITY;

ALTER TABLE tradie_quotes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tradie_quotes_owner ON tradie_quotes;

CREATE POLICY tradie_quotes_owner ON tradie_quotes
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tradie_quotes_admin ON tradie_quotes;

CREATE POLICY tradie_quotes_admin ON tradie_quotes
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tradie_quotes_request ON tradie_quotes (maintenance_request_id, created_at);

CREATE TABLE IF NOT EXISTS tradie_invoices (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    maintenance_request_id UUID NOT NULL,
    tradie_id              UUID NOT NULL,
    uploader_profile_id    UUID NOT NULL,
    amount_cents           BIGINT NOT NULL,
    description            TEXT,
    document_key           TEXT,
    document_filename      TEXT,
    status                 TEXT NOT NULL DEFAULT 'submitted',
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now(),
    paid_at                TIMESTAMPTZ
);

ALTER TABLE tradie_invoices ENABLE ROW LEVEL SECURITY;

ALTER TABLE tradie_invoices FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tradie_invoices_owner ON tradie_invoices;

CREATE POLICY tradie_invoices_owner ON tradie_invoices
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tradie_invoices_admin ON tradie_invoices;

CREATE POLICY tradie_invoices_admin ON tradie_invoices
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tradie_invoices_request ON tradie_invoices (maintenance_request_id, created_at);

CREATE TABLE IF NOT EXISTS email_bounces (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    notification_type TEXT NOT NULL,
    bounce_type       TEXT,
    bounce_subtype    TEXT,
    recipient         TEXT NOT NULL,
    sender            TEXT,
    subject           TEXT,
    message_id        TEXT,
    diagnostic        TEXT,
    raw_json          TEXT,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_email_bounces_recipient ON email_bounces (recipient);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE tradie_quotes ADD CONSTRAINT tradie_quotes_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_quotes ADD CONSTRAINT tradie_quotes_maintenance_request_id_fkey FOREIGN KEY (maintenance_request_id) REFERENCES maintenance_requests (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_quotes ADD CONSTRAINT tradie_quotes_tradie_id_fkey FOREIGN KEY (tradie_id) REFERENCES tradies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_quotes ADD CONSTRAINT tradie_quotes_uploader_profile_id_fkey FOREIGN KEY (uploader_profile_id) REFERENCES tenant_profiles (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_invoices ADD CONSTRAINT tradie_invoices_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_invoices ADD CONSTRAINT tradie_invoices_maintenance_request_id_fkey FOREIGN KEY (maintenance_request_id) REFERENCES maintenance_requests (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_invoices ADD CONSTRAINT tradie_invoices_tradie_id_fkey FOREIGN KEY (tradie_id) REFERENCES tradies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_invoices ADD CONSTRAINT tradie_invoices_uploader_profile_id_fkey FOREIGN KEY (uploader_profile_id) REFERENCES tenant_profiles (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
