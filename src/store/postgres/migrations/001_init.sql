-- Base schema: accounts, properties, tenancies, money, documents, communications and work records.

CREATE TABLE IF NOT EXISTS owners (
    id                        UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    email                     TEXT NOT NULL UNIQUE,
    full_name                 TEXT NOT NULL,
    phone                     TEXT,
    nzbn                      TEXT,
    password_hash             TEXT,
    totp_secret               TEXT,
    totp_enabled              BOOLEAN NOT NULL DEFAULT false,
    totp_recovery_answers     TEXT,
    totp_recovery_expires_at  TIMESTAMPTZ,
    unsubscribe_secret        TEXT,
    email_alias               TEXT,
    email_verified_at         TIMESTAMPTZ,
    jurisdiction              TEXT NOT NULL DEFAULT 'NZ',
    state                     TEXT,
    country                   TEXT,
    failed_login_attempts     INTEGER NOT NULL DEFAULT 0,
    failed_totp_attempts      INTEGER NOT NULL DEFAULT 0,
    failed_login_locked_until TIMESTAMPTZ,
    deletion_requested_at     TIMESTAMPTZ,
    terms_agreed_at           TIMESTAMPTZ,
    google_id                 TEXT,
    google_email              TEXT,
    company_name              TEXT,
    account_type              TEXT NOT NULL DEFAULT 'landlord',
    pm_company_name           TEXT,
    pm_logo_s3_key            TEXT,
    locked_at                 TIMESTAMPTZ,
    subdomain                 TEXT,
    tax_type                  TEXT NOT NULL DEFAULT 'individual',
    tax_rate_pct              DOUBLE PRECISION NOT NULL DEFAULT 33.0,
    pm_directory_listed       BOOLEAN NOT NULL DEFAULT false,
    pm_description            TEXT,
    pm_region                 TEXT,
    pm_website                TEXT,
    created_at                TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS properties (
    id                        UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                  UUID NOT NULL,
    address_line1             TEXT NOT NULL,
    address_line2             TEXT,
    suburb                    TEXT,
    city                      TEXT NOT NULL,
    postcode                  TEXT NOT NULL DEFAULT '',
    country                   TEXT NOT NULL DEFAULT 'NZ',
    property_type             TEXT NOT NULL DEFAULT 'residential',
    bedrooms                  INTEGER,
    bathrooms                 INTEGER,
    carparks                  INTEGER,
    hh_heating_compliant      BOOLEAN,
    hh_heating_date           DATE,
    hh_insulation_compliant   BOOLEAN,
    hh_insulation_date        DATE,
    hh_ventilation_compliant  BOOLEAN,
    hh_ventilation_date       DATE,
    hh_moisture_compliant     BOOLEAN,
    hh_moisture_date          DATE,
    hh_draught_compliant      BOOLEAN,
    hh_draught_date           DATE,
    estimated_value_cents     BIGINT,
    capital_value_cents       BIGINT,
    land_value_cents          BIGINT,
    improvement_value_cents   BIGINT,
    annual_rates_cents        BIGINT,
    valuation_date            DATE,
    land_area_sqm             DOUBLE PRECISION,
    floor_area_sqm            DOUBLE PRECISION,
    title_number              TEXT,
    legal_description         TEXT,
    land_use                  TEXT,
    valuation_number          TEXT,
    territorial_authority     TEXT,
    enrichment_source         TEXT,
    enrichment_updated_at     TIMESTAMPTZ,
    linz_address_id           BIGINT,
    title_owner_id            UUID,
    archived_at               TIMESTAMPTZ,
    state                     TEXT,
    landlord_contact_id       UUID,
    is_pm_managed             BOOLEAN NOT NULL DEFAULT false,
    listing_status            TEXT NOT NULL DEFAULT 'unlisted',
    listing_asking_rent_cents BIGINT,
    listing_available_date    DATE,
    listing_description       TEXT,
    listing_slug              TEXT,
    created_at                TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE properties ENABLE ROW LEVEL SECURITY;

ALTER TABLE properties FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS properties_owner ON properties;

CREATE POLICY properties_owner ON properties
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS properties_admin ON properties;

CREATE POLICY properties_admin ON properties
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_properties_owner ON properties (owner_id);

CREATE TABLE IF NOT EXISTS tenants (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                UUID NOT NULL,
    full_name               TEXT NOT NULL,
    email                   TEXT,
    phone                   TEXT,
    date_of_birth           DATE,
    emergency_contact_name  TEXT,
    emergency_contact_phone TEXT,
    notes                   TEXT,
    deactivated_at          TIMESTAMPTZ,
    email_bounced           INTEGER NOT NULL DEFAULT 0,
    email_bounce_reason     TEXT,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenants ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenants FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenants_owner ON tenants;

CREATE POLICY tenants_owner ON tenants
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenants_admin ON tenants;

CREATE POLICY tenants_admin ON tenants
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenants_owner ON tenants (owner_id);

CREATE TABLE IF NOT EXISTS tenancies (
    id                            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                      UUID NOT NULL,
    property_id                   UUID NOT NULL,
    tenant_id                     UUID NOT NULL,
    start_date                    DATE NOT NULL,
    end_date                      DATE,
    bond_amount_cents             BIGINT NOT NULL DEFAULT 0,
    bond_lodged                   BOOLEAN NOT NULL DEFAULT false,
    bond_reference                TEXT,
    tenancy_type                  TEXT NOT NULL DEFAULT 'fixed',
    notice_given_date             DATE,
    tribunal_case_ref             TEXT,
    notes                         TEXT,
    arrears_from                  DATE,
    auto_reminders_enabled        BOOLEAN NOT NULL DEFAULT false,
    payment_notifications_enabled BOOLEAN NOT NULL DEFAULT false,
    tenant_insurance_required     BOOLEAN DEFAULT false,
    tenant_insurance_provider     TEXT,
    tenant_insurance_policy       TEXT,
    tenant_insurance_expiry       DATE,
    created_at                    TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenancies ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancies FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancies_owner ON tenancies;

CREATE POLICY tenancies_owner ON tenancies
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancies_admin ON tenancies;

CREATE POLICY tenancies_admin ON tenancies
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenancies_owner ON tenancies (owner_id);

CREATE INDEX IF NOT EXISTS idx_tenancies_property ON tenancies (property_id);

CREATE TABLE IF NOT EXISTS tenancy_tenants (
    tenancy_id UUID NOT NULL,
    tenant_id  UUID NOT NULL,
    owner_id   UUID NOT NULL,
    PRIMARY KEY (tenancy_id, tenant_id)
);

ALTER TABLE tenancy_tenants ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_tenants FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_tenants_owner ON tenancy_tenants;

CREATE POLICY tenancy_tenants_owner ON tenancy_tenants
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_tenants_admin ON tenancy_tenants;

CREATE POLICY tenancy_tenants_admin ON tenancy_tenants
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE OR REPLACE FUNCTION tenancies_sync_primary_tenant() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
    VALUES (NEW.id, NEW.tenant_id, NEW.owner_id)
    ON CONFLICT DO NOTHING;
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS tenancies_sync_primary_tenant ON tenancies;
CREATE TRIGGER tenancies_sync_primary_tenant
AFTER INSERT ON tenancies
FOR EACH ROW EXECUTE FUNCTION tenancies_sync_primary_tenant();

CREATE TABLE IF NOT EXISTS rent_schedule (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id          UUID NOT NULL,
    property_id       UUID NOT NULL,
    effective_date    DATE NOT NULL,
    weekly_rent_cents BIGINT NOT NULL,
    payment_frequency TEXT NOT NULL DEFAULT 'weekly',
    gst_inclusive     BOOLEAN NOT NULL DEFAULT true,
    notes             TEXT,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (property_id, effective_date)
);

ALTER TABLE rent_schedule ENABLE ROW LEVEL SECURITY;

ALTER TABLE rent_schedule FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS rent_schedule_owner ON rent_schedule;

CREATE POLICY rent_schedule_owner ON rent_schedule
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS rent_schedule_admin ON rent_schedule;

CREATE POLICY rent_schedule_admin ON rent_schedule
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_rent_schedule_property ON rent_schedule (property_id, effective_date DESC);

CREATE TABLE IF NOT EXISTS transactions (
    id                  UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL,
    provider_id         TEXT,
    provider_hash       TEXT,
    account_id          TEXT NOT NULL DEFAULT '',
    txn_date            DATE NOT NULL,
    description         TEXT NOT NULL DEFAULT '',
    amount_cents        BIGINT NOT NULL,
    txn_type            TEXT NOT NULL DEFAULT 'CREDIT',
    meta_particulars    TEXT,
    meta_code           TEXT,
    meta_reference      TEXT,
    other_party_account TEXT,
    match_status        TEXT NOT NULL DEFAULT 'unmatched',
    source              TEXT NOT NULL DEFAULT 'manual',
    import_hash         TEXT,
    expense_property_id UUID,
    expense_category    TEXT,
    created_at          TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, provider_id)
);

ALTER TABLE transactions ENABLE ROW LEVEL SECURITY;

ALTER TABLE transactions FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS transactions_owner ON transactions;

CREATE POLICY transactions_owner ON transactions
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS transactions_admin ON transactions;

CREATE POLICY transactions_admin ON transactions
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_transactions_date ON transactions (owner_id, txn_date DESC);

CREATE INDEX IF NOT EXISTS idx_transactions_owner ON transactions (owner_id);

CREATE TABLE IF NOT EXISTS transaction_matches (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id       UUID NOT NULL,
    transaction_id UUID NOT NULL,
    tenancy_id     UUID NOT NULL,
    match_type     TEXT NOT NULL,
    confidence     INTEGER NOT NULL DEFAULT 100,
    notes          TEXT,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (transaction_id)
);

ALTER TABLE transaction_matches ENABLE ROW LEVEL SECURITY;

ALTER TABLE transaction_matches FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS transaction_matches_owner ON transaction_matches;

CREATE POLICY transaction_matches_owner ON transaction_matches
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS transaction_matches_admin ON transaction_matches;

CREATE POLICY transaction_matches_admin ON transaction_matches
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS learned_match_patterns (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    tenancy_id    UUID NOT NULL,
    pattern_type  TEXT NOT NULL,
    pattern_value TEXT NOT NULL,
    hit_count     INTEGER NOT NULL DEFAULT 1,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, tenancy_id, pattern_type, pattern_value)
);

ALTER TABLE learned_match_patterns ENABLE ROW LEVEL SECURITY;

ALTER TABLE learned_match_patterns FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS learned_match_patterns_owner ON learned_match_patterns;

CREATE POLICY learned_match_patterns_owner ON learned_match_patterns
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS learned_match_patterns_admin ON learned_match_patterns;

CREATE POLICY learned_match_patterns_admin ON learned_match_patterns
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS documents (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID NOT NULL,
    property_id     UUID,
    tenant_id       UUID,
    tenancy_id      UUID,
    s3_key          TEXT NOT NULL,
    filename        TEXT NOT NULL,
    content_type    TEXT NOT NULL DEFAULT 'application/octet-stream',
    size_bytes      BIGINT NOT NULL DEFAULT 0,
    doc_type        TEXT NOT NULL DEFAULT 'other',
    description     TEXT NOT NULL DEFAULT '',
    sha256          TEXT NOT NULL DEFAULT '',
    retention_until TIMESTAMPTZ,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE documents ENABLE ROW LEVEL SECURITY;

ALTER TABLE documents FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS documents_owner ON documents;

CREATE POLICY documents_owner ON documents
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS documents_admin ON documents;

CREATE POLICY documents_admin ON documents
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_documents_owner ON documents (owner_id);

CREATE INDEX IF NOT EXISTS idx_documents_tenancy ON documents (tenancy_id);

CREATE TABLE IF NOT EXISTS crm_log (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    property_id UUID,
    tenant_id   UUID,
    tenancy_id  UUID,
    entry_type  TEXT NOT NULL DEFAULT 'note',
    body        TEXT NOT NULL,
    logged_at   TIMESTAMPTZ NOT NULL DEFAULT now(),
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE crm_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE crm_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS crm_log_owner ON crm_log;

CREATE POLICY crm_log_owner ON crm_log
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS crm_log_admin ON crm_log;

CREATE POLICY crm_log_admin ON crm_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_crm_log_owner ON crm_log (owner_id, logged_at DESC);

CREATE INDEX IF NOT EXISTS idx_crm_log_tenancy ON crm_log (tenancy_id);

CREATE TABLE IF NOT EXISTS reminders (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id     UUID NOT NULL,
    property_id  UUID,
    tenant_id    UUID,
    tenancy_id   UUID,
    title        TEXT NOT NULL,
    body         TEXT,
    due_date     DATE NOT NULL,
    completed    BOOLEAN NOT NULL DEFAULT false,
    completed_at TIMESTAMPTZ,
    updated_at   TIMESTAMPTZ NOT NULL DEFAULT now(),
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE reminders ENABLE ROW LEVEL SECURITY;

ALTER TABLE reminders FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS reminders_owner ON reminders;

CREATE POLICY reminders_owner ON reminders
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS reminders_admin ON reminders;

CREATE POLICY reminders_admin ON reminders
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_reminders_owner ON reminders (owner_id, due_date);

CREATE INDEX IF NOT EXISTS idx_reminders_tenancy ON reminders (tenancy_id);

CREATE TABLE IF NOT EXISTS auto_reminder_log (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    tenancy_id    UUID NOT NULL,
    stage         TEXT NOT NULL,
    period_start  DATE NOT NULL,
    sent_at       TIMESTAMPTZ NOT NULL DEFAULT now(),
    arrears_cents BIGINT NOT NULL DEFAULT 0,
    UNIQUE (tenancy_id, stage, period_start)
);

ALTER TABLE auto_reminder_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE auto_reminder_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS auto_reminder_log_owner ON auto_reminder_log;

CREATE POLICY auto_reminder_log_owner ON auto_reminder_log
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS auto_reminder_log_admin ON auto_reminder_log;

CREATE POLICY auto_reminder_log_admin ON auto_reminder_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS overdue_rent_notices (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id             UUID NOT NULL,
    tenancy_id           UUID NOT NULL,
    notice_number        INTEGER NOT NULL,
    issue_date           DATE NOT NULL DEFAULT CURRENT_DATE,
    amount_overdue_cents BIGINT NOT NULL,
    overdue_since        DATE NOT NULL,
    window_start         DATE NOT NULL,
    notes                TEXT,
    created_at           TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE overdue_rent_notices ENABLE ROW LEVEL SECURITY;

ALTER TABLE overdue_rent_notices FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS overdue_rent_notices_owner ON overdue_rent_notices;

CREATE POLICY overdue_rent_notices_owner ON overdue_rent_notices
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS overdue_rent_notices_admin ON overdue_rent_notices;

CREATE POLICY overdue_rent_notices_admin ON overdue_rent_notices
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sent_emails (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id     UUID NOT NULL,
    message_key  TEXT NOT NULL UNIQUE,
    to_email     TEXT NOT NULL,
    cc_email     TEXT,
    subject      TEXT NOT NULL,
    body_preview TEXT,
    sent_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sent_emails ENABLE ROW LEVEL SECURITY;

ALTER TABLE sent_emails FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sent_emails_owner ON sent_emails;

CREATE POLICY sent_emails_owner ON sent_emails
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sent_emails_admin ON sent_emails;

CREATE POLICY sent_emails_admin ON sent_emails
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS maintenance_requests (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id             UUID NOT NULL,
    property_id          UUID NOT NULL,
    tenancy_id           UUID,
    assigned_tradie_id   UUID,
    title                TEXT NOT NULL,
    description          TEXT,
    priority             TEXT NOT NULL DEFAULT 'normal',
    status               TEXT NOT NULL DEFAULT 'reported',
    due_date             DATE,
    completed_at         TIMESTAMPTZ,
    estimated_cost_cents BIGINT,
    actual_cost_cents    BIGINT,
    notes                TEXT,
    created_at           TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at           TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE maintenance_requests ENABLE ROW LEVEL SECURITY;

ALTER TABLE maintenance_requests FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS maintenance_requests_owner ON maintenance_requests;

CREATE POLICY maintenance_requests_owner ON maintenance_requests
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS maintenance_requests_admin ON maintenance_requests;

CREATE POLICY maintenance_requests_admin ON maintenance_requests
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_maintenance_owner ON maintenance_requests (owner_id);

CREATE INDEX IF NOT EXISTS idx_maintenance_property ON maintenance_requests (property_id);

CREATE TABLE IF NOT EXISTS tradies (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id       UUID NOT NULL,
    contact_type   TEXT NOT NULL,
    company_name   TEXT,
    full_name      TEXT NOT NULL,
    phone          TEXT,
    website        TEXT,
    address        TEXT,
    gst_number     TEXT,
    gst_registered BOOLEAN NOT NULL DEFAULT false,
    notes          TEXT,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at     TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tradies ENABLE ROW LEVEL SECURITY;

ALTER TABLE tradies FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tradies_owner ON tradies;

CREATE POLICY tradies_owner ON tradies
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tradies_admin ON tradies;

CREATE POLICY tradies_admin ON tradies
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS tradie_properties (
    tradie_id   UUID NOT NULL,
    property_id UUID NOT NULL,
    owner_id    UUID NOT NULL,
    PRIMARY KEY (tradie_id, property_id)
);

ALTER TABLE tradie_properties ENABLE ROW LEVEL SECURITY;

ALTER TABLE tradie_properties FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tradie_properties_owner ON tradie_properties;

CREATE POLICY tradie_properties_owner ON tradie_properties
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tradie_properties_admin ON tradie_properties;

CREATE POLICY tradie_properties_admin ON tradie_properties
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS expenses (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id       UUID NOT NULL,
    property_id    UUID NOT NULL,
    category       TEXT NOT NULL,
    description    TEXT NOT NULL,
    amount_cents   BIGINT NOT NULL,
    expense_date   DATE NOT NULL,
    gst_inclusive  BOOLEAN NOT NULL DEFAULT false,
    receipt_doc_id UUID,
    notes          TEXT,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at     TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE expenses ENABLE ROW LEVEL SECURITY;

ALTER TABLE expenses FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS expenses_owner ON expenses;

CREATE POLICY expenses_owner ON expenses
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS expenses_admin ON expenses;

CREATE POLICY expenses_admin ON expenses
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_expenses_owner ON expenses (owner_id);

CREATE INDEX IF NOT EXISTS idx_expenses_property ON expenses (property_id, expense_date DESC);

CREATE TABLE IF NOT EXISTS inspections (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID NOT NULL,
    property_id     UUID NOT NULL,
    tenancy_id      UUID,
    inspection_date DATE NOT NULL,
    inspection_type TEXT NOT NULL,
    overall_notes   TEXT,
    status          TEXT NOT NULL DEFAULT 'scheduled',
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE inspections ENABLE ROW LEVEL SECURITY;

ALTER TABLE inspections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS inspections_owner ON inspections;

CREATE POLICY inspections_owner ON inspections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS inspections_admin ON inspections;

CREATE POLICY inspections_admin ON inspections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS inspection_items (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    inspection_id UUID NOT NULL,
    room          TEXT NOT NULL,
    condition     TEXT NOT NULL DEFAULT 'good',
    notes         TEXT,
    photo_key     TEXT,
    photo_size    BIGINT DEFAULT 0,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE inspection_items ENABLE ROW LEVEL SECURITY;

ALTER TABLE inspection_items FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS inspection_items_owner ON inspection_items;

CREATE POLICY inspection_items_owner ON inspection_items
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS inspection_items_admin ON inspection_items;

CREATE POLICY inspection_items_admin ON inspection_items
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS document_signatures (
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                UUID NOT NULL,
    document_id             UUID,
    document_hash           TEXT NOT NULL,
    signature               TEXT NOT NULL,
    signer_name             TEXT NOT NULL,
    signer_email            TEXT NOT NULL,
    signer_ip               TEXT,
    nonce                   TEXT NOT NULL,
    signed_at               TIMESTAMPTZ NOT NULL DEFAULT now(),
    certificate_fingerprint TEXT NOT NULL,
    consent_text            TEXT NOT NULL,
    metadata                TEXT,
    signing_request_id      UUID,
    signer_role             TEXT,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE document_signatures ENABLE ROW LEVEL SECURITY;

ALTER TABLE document_signatures FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS document_signatures_owner ON document_signatures;

CREATE POLICY document_signatures_owner ON document_signatures
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS document_signatures_admin ON document_signatures;

CREATE POLICY document_signatures_admin ON document_signatures
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS signing_requests (
    id                    UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id              UUID NOT NULL,
    document_id           UUID NOT NULL,
    document_hash         TEXT NOT NULL,
    tenant_name           TEXT NOT NULL,
    tenant_email          TEXT NOT NULL,
    status                TEXT NOT NULL DEFAULT 'pending',
    token_hash            TEXT NOT NULL,
    token_expires_at      TIMESTAMPTZ NOT NULL,
    message               TEXT,
    landlord_signature_id UUID,
    tenant_signature_id   UUID,
    landlord_signed_at    TIMESTAMPTZ,
    tenant_signed_at      TIMESTAMPTZ,
    completed_at          TIMESTAMPTZ,
    cancelled_at          TIMESTAMPTZ,
    resend_count          INTEGER NOT NULL DEFAULT 0,
    created_at            TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE signing_requests ENABLE ROW LEVEL SECURITY;

ALTER TABLE signing_requests FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS signing_requests_owner ON signing_requests;

CREATE POLICY signing_requests_owner ON signing_requests
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS signing_requests_admin ON signing_requests;

CREATE POLICY signing_requests_admin ON signing_requests
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS signing_events (
    id                 UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id           UUID NOT NULL,
    signing_request_id UUID NOT NULL,
    event_type         TEXT NOT NULL,
    actor_role         TEXT NOT NULL,
    ip_address         TEXT,
    user_agent         TEXT,
    details            TEXT,
    created_at         TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE signing_events ENABLE ROW LEVEL SECURITY;

ALTER TABLE signing_events FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS signing_events_owner ON signing_events;

CREATE POLICY signing_events_owner ON signing_events
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS signing_events_admin ON signing_events;

CREATE POLICY signing_events_admin ON signing_events
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS property_compliance (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID NOT NULL,
    property_id     UUID NOT NULL,
    item_key        TEXT NOT NULL,
    compliant       BOOLEAN,
    compliance_date DATE,
    exempt          BOOLEAN NOT NULL DEFAULT false,
    notes           TEXT,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (property_id, item_key)
);

ALTER TABLE property_compliance ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_compliance FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_compliance_owner ON property_compliance;

CREATE POLICY property_compliance_owner ON property_compliance
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_compliance_admin ON property_compliance;

CREATE POLICY property_compliance_admin ON property_compliance
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS tenancy_checklist (
    id                          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                    UUID NOT NULL,
    tenancy_id                  UUID NOT NULL UNIQUE,
    tenancy_agreement_signed_at TIMESTAMPTZ,
    bond_received_at            TIMESTAMPTZ,
    bond_amount_cents           BIGINT,
    bond_lodged_at              TIMESTAMPTZ,
    bond_lodgement_ref          TEXT,
    healthy_homes_statement_at  TIMESTAMPTZ,
    insulation_statement_at     TIMESTAMPTZ,
    smoke_alarms_checked_at     TIMESTAMPTZ,
    meter_readings_at           TIMESTAMPTZ,
    meter_notes                 TEXT,
    keys_handed_at              TIMESTAMPTZ,
    keys_notes                  TEXT,
    condition_report_at         TIMESTAMPTZ,
    condition_report_notes      TEXT,
    tenant_info_pack_at         TIMESTAMPTZ,
    general_notes               TEXT,
    created_at                  TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenancy_checklist ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_checklist FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_checklist_owner ON tenancy_checklist;

CREATE POLICY tenancy_checklist_owner ON tenancy_checklist
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenancy_checklist_admin ON tenancy_checklist;

CREATE POLICY tenancy_checklist_admin ON tenancy_checklist
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS tribunal_cases (
    id                           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id                     UUID NOT NULL,
    tenancy_id                   UUID NOT NULL,
    case_type                    TEXT NOT NULL DEFAULT 'rent_arrears',
    status                       TEXT NOT NULL DEFAULT 'draft',
    tt_application_number        TEXT,
    filed_at                     TIMESTAMPTZ,
    hearing_date                 DATE,
    hearing_location             TEXT NOT NULL DEFAULT '',
    decision_date                DATE,
    decision_outcome             TEXT,
    amount_claimed_cents         BIGINT NOT NULL DEFAULT 0,
    amount_awarded_cents         BIGINT,
    bond_ordered_to_landlord     BOOLEAN NOT NULL DEFAULT false,
    bond_amount_ordered_cents    BIGINT,
    ordered_weekly_payment_cents BIGINT,
    order_payment_start_date     DATE,
    notes                        TEXT NOT NULL DEFAULT '',
    created_at                   TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tribunal_cases ENABLE ROW LEVEL SECURITY;

ALTER TABLE tribunal_cases FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tribunal_cases_owner ON tribunal_cases;

CREATE POLICY tribunal_cases_owner ON tribunal_cases
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tribunal_cases_admin ON tribunal_cases;

CREATE POLICY tribunal_cases_admin ON tribunal_cases
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS tribunal_damage_items (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    case_id                UUID NOT NULL,
    description            TEXT NOT NULL,
    item_type              TEXT NOT NULL DEFAULT 'other',
    install_date           DATE,
    damage_date            DATE NOT NULL DEFAULT CURRENT_DATE,
    useful_life_years      INTEGER NOT NULL DEFAULT 10,
    total_quantity         DOUBLE PRECISION NOT NULL DEFAULT 1,
    damaged_quantity       DOUBLE PRECISION NOT NULL DEFAULT 1,
    replacement_cost_cents BIGINT NOT NULL DEFAULT 0,
    calculated_claim_cents BIGINT NOT NULL DEFAULT 0,
    quote_document_id      UUID,
    notes                  TEXT NOT NULL DEFAULT '',
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tribunal_damage_items ENABLE ROW LEVEL SECURITY;

ALTER TABLE tribunal_damage_items FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tribunal_damage_items_owner ON tribunal_damage_items;

CREATE POLICY tribunal_damage_items_owner ON tribunal_damage_items
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tribunal_damage_items_admin ON tribunal_damage_items;

CREATE POLICY tribunal_damage_items_admin ON tribunal_damage_items
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS notifications (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    title      TEXT NOT NULL,
    body       TEXT NOT NULL DEFAULT '',
    link       TEXT,
    read_at    TIMESTAMPTZ,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE notifications ENABLE ROW LEVEL SECURITY;

ALTER TABLE notifications FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS notifications_owner ON notifications;

CREATE POLICY notifications_owner ON notifications
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS notifications_admin ON notifications;

CREATE POLICY notifications_admin ON notifications
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS notification_preferences (
    owner_id      UUID NOT NULL,
    category      TEXT NOT NULL,
    email_enabled BOOLEAN NOT NULL DEFAULT false,
    inapp_enabled BOOLEAN NOT NULL DEFAULT true,
    updated_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (owner_id, category)
);

ALTER TABLE notification_preferences ENABLE ROW LEVEL SECURITY;

ALTER TABLE notification_preferences FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS notification_preferences_owner ON notification_preferences;

CREATE POLICY notification_preferences_owner ON notification_preferences
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS notification_preferences_admin ON notification_preferences;

CREATE POLICY notification_preferences_admin ON notification_preferences
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS custom_templates (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    title      TEXT NOT NULL,
    subject    TEXT NOT NULL DEFAULT '',
    body       TEXT NOT NULL,
    category   TEXT NOT NULL DEFAULT 'general',
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE custom_templates ENABLE ROW LEVEL SECURITY;

ALTER TABLE custom_templates FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS custom_templates_owner ON custom_templates;

CREATE POLICY custom_templates_owner ON custom_templates
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS custom_templates_admin ON custom_templates;

CREATE POLICY custom_templates_admin ON custom_templates
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS feature_requests (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID NOT NULL,
    title           TEXT NOT NULL,
    description     TEXT NOT NULL DEFAULT '',
    status          TEXT NOT NULL DEFAULT 'open',
    admin_response  TEXT,
    vote_count      INTEGER NOT NULL DEFAULT 0,
    visible         BOOLEAN NOT NULL DEFAULT true,
    moderation_note TEXT,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS feature_request_votes (
    owner_id           UUID NOT NULL,
    feature_request_id UUID NOT NULL,
    created_at         TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (owner_id, feature_request_id)
);

CREATE TABLE IF NOT EXISTS help_videos (
    page_key   TEXT NOT NULL PRIMARY KEY,
    label      TEXT NOT NULL,
    youtube_id TEXT NOT NULL DEFAULT '',
    updated_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS payment_notification_optouts (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenancy_id   UUID NOT NULL,
    tenant_email TEXT NOT NULL,
    opted_out_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (tenancy_id, tenant_email)
);

CREATE TABLE IF NOT EXISTS sh_bank_connections (
    id               UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id         UUID NOT NULL,
    provider         TEXT NOT NULL,
    account_id       TEXT NOT NULL,
    account_name     TEXT NOT NULL DEFAULT '',
    access_token     TEXT NOT NULL,
    refresh_token    TEXT,
    token_expires_at TIMESTAMPTZ,
    last_synced_at   TIMESTAMPTZ,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sh_bank_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_bank_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_bank_connections_owner ON sh_bank_connections;

CREATE POLICY sh_bank_connections_owner ON sh_bank_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_bank_connections_admin ON sh_bank_connections;

CREATE POLICY sh_bank_connections_admin ON sh_bank_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sh_cdr_oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      UUID NOT NULL,
    provider      TEXT NOT NULL,
    callback_url  TEXT NOT NULL,
    pkce_verifier TEXT,
    nonce         TEXT,
    expires_at    TIMESTAMPTZ NOT NULL DEFAULT (now() + interval '15 minutes'),
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sh_cdr_oauth_states ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_cdr_oauth_states FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_cdr_oauth_states_owner ON sh_cdr_oauth_states;

CREATE POLICY sh_cdr_oauth_states_owner ON sh_cdr_oauth_states
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_cdr_oauth_states_admin ON sh_cdr_oauth_states;

CREATE POLICY sh_cdr_oauth_states_admin ON sh_cdr_oauth_states
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS bond_connections (
    owner_id         UUID NOT NULL PRIMARY KEY,
    access_token     TEXT NOT NULL,
    refresh_token    TEXT NOT NULL,
    token_expires_at TIMESTAMPTZ NOT NULL,
    landlord_number  TEXT,
    llc_id           TEXT,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE bond_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE bond_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS bond_connections_owner ON bond_connections;

CREATE POLICY bond_connections_owner ON bond_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS bond_connections_admin ON bond_connections;

CREATE POLICY bond_connections_admin ON bond_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS xero_connections (
    id               UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id         UUID NOT NULL,
    xero_tenant_id   TEXT NOT NULL,
    tenant_name      TEXT,
    access_token     TEXT NOT NULL,
    refresh_token    TEXT NOT NULL,
    token_expires_at TIMESTAMPTZ NOT NULL,
    connected_at     TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at       TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, xero_tenant_id)
);

ALTER TABLE xero_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE xero_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS xero_connections_owner ON xero_connections;

CREATE POLICY xero_connections_owner ON xero_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS xero_connections_admin ON xero_connections;

CREATE POLICY xero_connections_admin ON xero_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS password_reset_tokens (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID,
    profile_id UUID,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TIMESTAMPTZ NOT NULL,
    used_at    TIMESTAMPTZ
);

CREATE TABLE IF NOT EXISTS inspection_templates (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    property_id UUID NOT NULL,
    items       TEXT NOT NULL DEFAULT '[]',
    updated_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, property_id)
);

ALTER TABLE inspection_templates ENABLE ROW LEVEL SECURITY;

ALTER TABLE inspection_templates FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS inspection_templates_owner ON inspection_templates;

CREATE POLICY inspection_templates_owner ON inspection_templates
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS inspection_templates_admin ON inspection_templates;

CREATE POLICY inspection_templates_admin ON inspection_templates
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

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

CREATE TABLE IF NOT EXISTS bank_connections (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id          UUID NOT NULL,
    provider          TEXT NOT NULL DEFAULT '',
    display_name      TEXT NOT NULL DEFAULT '',
    account_name      TEXT NOT NULL DEFAULT '',
    account_id        TEXT NOT NULL DEFAULT '',
    user_token        TEXT NOT NULL DEFAULT '',
    connected_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_synced_at    TIMESTAMPTZ,
    connection_status TEXT NOT NULL DEFAULT 'active',
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, account_id)
);

ALTER TABLE bank_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE bank_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS bank_connections_owner ON bank_connections;

CREATE POLICY bank_connections_owner ON bank_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS bank_connections_admin ON bank_connections;

CREATE POLICY bank_connections_admin ON bank_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS login_events (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    method     TEXT NOT NULL DEFAULT 'password',
    ip         TEXT,
    user_agent TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_login_events_owner ON login_events (owner_id, created_at DESC);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE properties ADD CONSTRAINT properties_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE properties ADD CONSTRAINT properties_title_owner_id_fkey FOREIGN KEY (title_owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenants ADD CONSTRAINT tenants_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancies ADD CONSTRAINT tenancies_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancies ADD CONSTRAINT tenancies_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancies ADD CONSTRAINT tenancies_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_tenants ADD CONSTRAINT tenancy_tenants_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE rent_schedule ADD CONSTRAINT rent_schedule_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE rent_schedule ADD CONSTRAINT rent_schedule_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE transactions ADD CONSTRAINT transactions_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE transactions ADD CONSTRAINT transactions_expense_property_id_fkey FOREIGN KEY (expense_property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE transaction_matches ADD CONSTRAINT transaction_matches_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE transaction_matches ADD CONSTRAINT transaction_matches_transaction_id_fkey FOREIGN KEY (transaction_id) REFERENCES transactions (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE transaction_matches ADD CONSTRAINT transaction_matches_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE learned_match_patterns ADD CONSTRAINT learned_match_patterns_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE learned_match_patterns ADD CONSTRAINT learned_match_patterns_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE documents ADD CONSTRAINT documents_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE documents ADD CONSTRAINT documents_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE documents ADD CONSTRAINT documents_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE documents ADD CONSTRAINT documents_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE crm_log ADD CONSTRAINT crm_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE crm_log ADD CONSTRAINT crm_log_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE crm_log ADD CONSTRAINT crm_log_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE crm_log ADD CONSTRAINT crm_log_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE reminders ADD CONSTRAINT reminders_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE reminders ADD CONSTRAINT reminders_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE reminders ADD CONSTRAINT reminders_tenant_id_fkey FOREIGN KEY (tenant_id) REFERENCES tenants (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE reminders ADD CONSTRAINT reminders_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE auto_reminder_log ADD CONSTRAINT auto_reminder_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE auto_reminder_log ADD CONSTRAINT auto_reminder_log_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE overdue_rent_notices ADD CONSTRAINT overdue_rent_notices_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE overdue_rent_notices ADD CONSTRAINT overdue_rent_notices_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE sent_emails ADD CONSTRAINT sent_emails_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_requests ADD CONSTRAINT maintenance_requests_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_requests ADD CONSTRAINT maintenance_requests_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_requests ADD CONSTRAINT maintenance_requests_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_requests ADD CONSTRAINT maintenance_requests_assigned_tradie_id_fkey FOREIGN KEY (assigned_tradie_id) REFERENCES tradies (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradies ADD CONSTRAINT tradies_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_properties ADD CONSTRAINT tradie_properties_tradie_id_fkey FOREIGN KEY (tradie_id) REFERENCES tradies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_properties ADD CONSTRAINT tradie_properties_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tradie_properties ADD CONSTRAINT tradie_properties_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE expenses ADD CONSTRAINT expenses_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE expenses ADD CONSTRAINT expenses_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE expenses ADD CONSTRAINT expenses_receipt_doc_id_fkey FOREIGN KEY (receipt_doc_id) REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspection_items ADD CONSTRAINT inspection_items_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspection_items ADD CONSTRAINT inspection_items_inspection_id_fkey FOREIGN KEY (inspection_id) REFERENCES inspections (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE document_signatures ADD CONSTRAINT document_signatures_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE document_signatures ADD CONSTRAINT document_signatures_document_id_fkey FOREIGN KEY (document_id) REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_requests ADD CONSTRAINT signing_requests_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_requests ADD CONSTRAINT signing_requests_document_id_fkey FOREIGN KEY (document_id) REFERENCES documents (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_requests ADD CONSTRAINT signing_requests_landlord_signature_id_fkey FOREIGN KEY (landlord_signature_id) REFERENCES document_signatures (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_requests ADD CONSTRAINT signing_requests_tenant_signature_id_fkey FOREIGN KEY (tenant_signature_id) REFERENCES document_signatures (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_events ADD CONSTRAINT signing_events_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE signing_events ADD CONSTRAINT signing_events_signing_request_id_fkey FOREIGN KEY (signing_request_id) REFERENCES signing_requests (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE property_compliance ADD CONSTRAINT property_compliance_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE property_compliance ADD CONSTRAINT property_compliance_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_checklist ADD CONSTRAINT tenancy_checklist_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tenancy_checklist ADD CONSTRAINT tenancy_checklist_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tribunal_cases ADD CONSTRAINT tribunal_cases_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tribunal_cases ADD CONSTRAINT tribunal_cases_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tribunal_damage_items ADD CONSTRAINT tribunal_damage_items_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tribunal_damage_items ADD CONSTRAINT tribunal_damage_items_case_id_fkey FOREIGN KEY (case_id) REFERENCES tribunal_cases (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE tribunal_damage_items ADD CONSTRAINT tribunal_damage_items_quote_document_id_fkey FOREIGN KEY (quote_document_id) REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE notifications ADD CONSTRAINT notifications_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE notification_preferences ADD CONSTRAINT notification_preferences_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE custom_templates ADD CONSTRAINT custom_templates_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE feature_requests ADD CONSTRAINT feature_requests_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE feature_request_votes ADD CONSTRAINT feature_request_votes_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE feature_request_votes ADD CONSTRAINT feature_request_votes_feature_request_id_fkey FOREIGN KEY (feature_request_id) REFERENCES feature_requests (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE payment_notification_optouts ADD CONSTRAINT payment_notification_optouts_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE sh_bank_connections ADD CONSTRAINT sh_bank_connections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE sh_cdr_oauth_states ADD CONSTRAINT sh_cdr_oauth_states_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE bond_connections ADD CONSTRAINT bond_connections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE xero_connections ADD CONSTRAINT xero_connections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE password_reset_tokens ADD CONSTRAINT password_reset_tokens_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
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

DO $$ BEGIN
    ALTER TABLE activity_log ADD CONSTRAINT activity_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE bank_connections ADD CONSTRAINT bank_connections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE login_events ADD CONSTRAINT login_events_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
