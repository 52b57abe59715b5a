-- Property-manager contacts and assignments, address and valuation data, applicant profiles, CSV templates, access grants and invitations, accounting sync log.

CREATE TABLE IF NOT EXISTS landlord_contacts (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                UUID NOT NULL,
    name                    TEXT NOT NULL,
    email                   TEXT,
    phone                   TEXT,
    company_name            TEXT,
    bank_account            TEXT,
    bank_account_name       TEXT,
    tax_id                  TEXT,
    gst_registered          BOOLEAN NOT NULL DEFAULT false,
    notes                   TEXT,
    portal_token            TEXT,
    portal_token_expires_at TIMESTAMPTZ,
    source_owner_id         UUID,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE landlord_contacts ENABLE ROW LEVEL SECURITY;

ALTER TABLE landlord_contacts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS landlord_contacts_owner ON landlord_contacts;

CREATE POLICY landlord_contacts_owner ON landlord_contacts
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS landlord_contacts_admin ON landlord_contacts;

CREATE POLICY landlord_contacts_admin ON landlord_contacts
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_landlord_contacts_owner ON landlord_contacts (owner_id);

CREATE TABLE IF NOT EXISTS pm_property_assignments (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    property_id  UUID NOT NULL,
    pm_owner_id  UUID NOT NULL,
    granted_by   UUID,
    owner_id     UUID NOT NULL,
    assigned_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    ended_at     TIMESTAMPTZ,
    ended_reason TEXT
);

CREATE INDEX IF NOT EXISTS idx_pm_property_assignments_pm ON pm_property_assignments (pm_owner_id);

CREATE INDEX IF NOT EXISTS idx_pm_property_assignments_property ON pm_property_assignments (property_id);

CREATE TABLE IF NOT EXISTS property_registry (
    linz_address_id         BIGINT NOT NULL PRIMARY KEY,
    address_line1           TEXT NOT NULL DEFAULT '',
    suburb                  TEXT,
    city                    TEXT NOT NULL DEFAULT '',
    postcode                TEXT NOT NULL DEFAULT '',
    territorial_authority   TEXT,
    property_type           TEXT,
    bedrooms                INTEGER,
    bathrooms               INTEGER,
    capital_value_cents     BIGINT,
    land_value_cents        BIGINT,
    improvement_value_cents BIGINT,
    annual_rates_cents      BIGINT,
    valuation_date          DATE,
    land_area_sqm           DOUBLE PRECISION,
    floor_area_sqm          DOUBLE PRECISION,
    title_number            TEXT,
    legal_description       TEXT,
    land_use                TEXT,
    enrichment_source       TEXT,
    enrichment_updated_at   TIMESTAMPTZ,
    nzpost_dpid             TEXT,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS linz_addresses (
    address_id            BIGINT NOT NULL PRIMARY KEY,
    full_address          TEXT NOT NULL DEFAULT '',
    full_address_number   TEXT,
    full_road_name        TEXT,
    suburb_locality       TEXT,
    town_city             TEXT,
    territorial_authority TEXT,
    gd2000_xcoord         DOUBLE PRECISION,
    gd2000_ycoord         DOUBLE PRECISION,
    updated_at            TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_linz_addresses_addr ON linz_addresses (full_address);

CREATE TABLE IF NOT EXISTS market_rent_data (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    suburb               TEXT NOT NULL,
    city                 TEXT NOT NULL,
    bedrooms             INTEGER,
    median_rent_cents    BIGINT NOT NULL,
    lower_quartile_cents BIGINT,
    upper_quartile_cents BIGINT,
    sample_count         INTEGER NOT NULL,
    source               TEXT NOT NULL DEFAULT 'trademe.co.nz',
    period_start         DATE NOT NULL,
    period_end           DATE NOT NULL,
    created_at           TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_market_rent_lookup ON market_rent_data (city, suburb, bedrooms);

CREATE TABLE IF NOT EXISTS tenant_profiles (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    email                   TEXT NOT NULL UNIQUE,
    full_name               TEXT NOT NULL,
    phone                   TEXT,
    password_hash           TEXT,
    google_id               TEXT,
    google_email            TEXT,
    apple_id                TEXT,
    apple_email             TEXT,
    email_verified_at       TIMESTAMPTZ,
    email_verify_token      TEXT,
    email_verify_expires_at TIMESTAMPTZ,
    referral_code           TEXT,
    bank_account_id         TEXT,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS csv_import_templates (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    name       TEXT NOT NULL,
    mapping    TEXT NOT NULL DEFAULT '{}',
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE csv_import_templates ENABLE ROW LEVEL SECURITY;

ALTER TABLE csv_import_templates FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS csv_import_templates_owner ON csv_import_templates;

CREATE POLICY csv_import_templates_owner ON csv_import_templates
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS csv_import_templates_admin ON csv_import_templates;

CREATE POLICY csv_import_templates_admin ON csv_import_templates
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS owner_access (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    user_id    UUID NOT NULL,
    role       TEXT NOT NULL DEFAULT 'viewer',
    granted_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, user_id)
);

ALTER TABLE owner_access ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_access FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_access_owner ON owner_access;

CREATE POLICY owner_access_owner ON owner_access
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_access_admin ON owner_access;

CREATE POLICY owner_access_admin ON owner_access
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS owner_invitations (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    email       TEXT NOT NULL,
    role        TEXT NOT NULL DEFAULT 'viewer',
    token_hash  TEXT NOT NULL,
    expires_at  TIMESTAMPTZ NOT NULL,
    accepted_at TIMESTAMPTZ,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE owner_invitations ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_invitations FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_invitations_owner ON owner_invitations;

CREATE POLICY owner_invitations_owner ON owner_invitations
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_invitations_admin ON owner_invitations;

CREATE POLICY owner_invitations_admin ON owner_invitations
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS xero_sync_log (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    entity_type   TEXT NOT NULL,
    entity_id     TEXT NOT NULL,
    xero_id       TEXT,
    status        TEXT NOT NULL DEFAULT 'pending',
    error_message TEXT,
    synced_at     TIMESTAMPTZ,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE xero_sync_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE xero_sync_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS xero_sync_log_owner ON xero_sync_log;

CREATE POLICY xero_sync_log_owner ON xero_sync_log
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS xero_sync_log_admin ON xero_sync_log;

CREATE POLICY xero_sync_log_admin ON xero_sync_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE landlord_contacts ADD CONSTRAINT landlord_contacts_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_property_assignments ADD CONSTRAINT pm_property_assignments_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_property_assignments ADD CONSTRAINT pm_property_assignments_pm_owner_id_fkey FOREIGN KEY (pm_owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_property_assignments ADD CONSTRAINT pm_property_assignments_granted_by_fkey FOREIGN KEY (granted_by) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE pm_property_assignments ADD CONSTRAINT pm_property_assignments_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE csv_import_templates ADD CONSTRAINT csv_import_templates_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_access ADD CONSTRAINT owner_access_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_invitations ADD CONSTRAINT owner_invitations_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE xero_sync_log ADD CONSTRAINT xero_sync_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
