-- Base schema: accounts, properties, tenancies, money, documents, communications and work records.

CREATE TABLE IF NOT EXISTS owners (
    id                        TEXT NOT NULL PRIMARY KEY,
    email                     TEXT NOT NULL UNIQUE,
    full_name                 TEXT NOT NULL,
    phone                     TEXT,
    nzbn                      TEXT,
    password_hash             TEXT,
    totp_secret               TEXT,
    totp_enabled              INTEGER NOT NULL DEFAULT 0,
    totp_recovery_answers     TEXT,
    totp_recovery_expires_at  TEXT,
    unsubscribe_secret        TEXT,
    email_alias               TEXT,
    email_verified_at         TEXT,
    jurisdiction              TEXT NOT NULL DEFAULT 'NZ',
    state                     TEXT,
    country                   TEXT,
    failed_login_attempts     INTEGER NOT NULL DEFAULT 0,
    failed_totp_attempts      INTEGER NOT NULL DEFAULT 0,
    failed_login_locked_until TEXT,
    deletion_requested_at     TEXT,
    terms_agreed_at           TEXT,
    google_id                 TEXT,
    google_email              TEXT,
    company_name              TEXT,
    account_type              TEXT NOT NULL DEFAULT 'landlord',
    pm_company_name           TEXT,
    pm_logo_s3_key            TEXT,
    locked_at                 TEXT,
    subdomain                 TEXT,
    tax_type                  TEXT NOT NULL DEFAULT 'individual',
    tax_rate_pct              REAL NOT NULL DEFAULT 33.0,
    pm_directory_listed       INTEGER NOT NULL DEFAULT 0,
    pm_description            TEXT,
    pm_region                 TEXT,
    pm_website                TEXT,
    created_at                TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS properties (
    id                        TEXT NOT NULL PRIMARY KEY,
    owner_id                  TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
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
    hh_heating_compliant      INTEGER,
    hh_heating_date           TEXT,
    hh_insulation_compliant   INTEGER,
    hh_insulation_date        TEXT,
    hh_ventilation_compliant  INTEGER,
    hh_ventilation_date       TEXT,
    hh_moisture_compliant     INTEGER,
    hh_moisture_date          TEXT,
    hh_draught_compliant      INTEGER,
    hh_draught_date           TEXT,
    estimated_value_cents     INTEGER,
    capital_value_cents       INTEGER,
    land_value_cents          INTEGER,
    improvement_value_cents   INTEGER,
    annual_rates_cents        INTEGER,
    valuation_date            TEXT,
    land_area_sqm             REAL,
    floor_area_sqm            REAL,
    title_number              TEXT,
    legal_description         TEXT,
    land_use                  TEXT,
    valuation_number          TEXT,
    territorial_authority     TEXT,
    enrichment_source         TEXT,
    enrichment_updated_at     TEXT,
    linz_address_id           INTEGER,
    title_owner_id            TEXT REFERENCES owners(id),
    archived_at               TEXT,
    state                     TEXT,
    landlord_contact_id       TEXT,
    is_pm_managed             INTEGER NOT NULL DEFAULT 0,
    listing_status            TEXT NOT NULL DEFAULT 'unlisted',
    listing_asking_rent_cents INTEGER,
    listing_available_date    TEXT,
    listing_description       TEXT,
    listing_slug              TEXT,
    created_at                TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_properties_owner ON properties (owner_id);

CREATE TABLE IF NOT EXISTS tenants (
    id                      TEXT NOT NULL PRIMARY KEY,
    owner_id                TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    full_name               TEXT NOT NULL,
    email                   TEXT,
    phone                   TEXT,
    date_of_birth           TEXT,
    emergency_contact_name  TEXT,
    emergency_contact_phone TEXT,
    notes                   TEXT,
    deactivated_at          TEXT,
    email_bounced           INTEGER NOT NULL DEFAULT 0,
    email_bounce_reason     TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at              TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tenants_owner ON tenants (owner_id);

CREATE TABLE IF NOT EXISTS tenancies (
    id                            TEXT NOT NULL PRIMARY KEY,
    owner_id                      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id                   TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    tenant_id                     TEXT NOT NULL REFERENCES tenants(id),
    start_date                    TEXT NOT NULL,
    end_date                      TEXT,
    bond_amount_cents             INTEGER NOT NULL DEFAULT 0,
    bond_lodged                   INTEGER NOT NULL DEFAULT 0,
    bond_reference                TEXT,
    tenancy_type                  TEXT NOT NULL DEFAULT 'fixed',
    notice_given_date             TEXT,
    tribunal_case_ref             TEXT,
    notes                         TEXT,
    arrears_from                  TEXT,
    auto_reminders_enabled        INTEGER NOT NULL DEFAULT 0,
    payment_notifications_enabled INTEGER NOT NULL DEFAULT 0,
    tenant_insurance_required     INTEGER DEFAULT 0,
    tenant_insurance_provider     TEXT,
    tenant_insurance_policy       TEXT,
    tenant_insurance_expiry       TEXT,
    created_at                    TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                    TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tenancies_owner ON tenancies (owner_id);
CREATE INDEX IF NOT EXISTS idx_tenancies_property ON tenancies (property_id);

CREATE TABLE IF NOT EXISTS tenancy_tenants (
    tenancy_id TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    tenant_id  TEXT NOT NULL REFERENCES tenants(id),
    owner_id   TEXT NOT NULL REFERENCES owners(id),
    PRIMARY KEY (tenancy_id, tenant_id)
);

-- The primary tenant of a tenancy is always one of its tenants.
CREATE TRIGGER IF NOT EXISTS tenancies_sync_primary_tenant
AFTER INSERT ON tenancies
BEGIN
    INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
    VALUES (NEW.id, NEW.tenant_id, NEW.owner_id);
END;

CREATE TABLE IF NOT EXISTS rent_schedule (
    id                TEXT NOT NULL PRIMARY KEY,
    owner_id          TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id       TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    effective_date    TEXT NOT NULL,
    weekly_rent_cents INTEGER NOT NULL,
    payment_frequency TEXT NOT NULL DEFAULT 'weekly',
    gst_inclusive     INTEGER NOT NULL DEFAULT 1,
    notes             TEXT,
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (property_id, effective_date)
);
CREATE INDEX IF NOT EXISTS idx_rent_schedule_property ON rent_schedule (property_id, effective_date DESC);

CREATE TABLE IF NOT EXISTS transactions (
    id                  TEXT NOT NULL PRIMARY KEY,
    owner_id            TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    provider_id         TEXT,
    provider_hash       TEXT,
    account_id          TEXT NOT NULL DEFAULT '',
    txn_date            TEXT NOT NULL,
    description         TEXT NOT NULL DEFAULT '',
    amount_cents        INTEGER NOT NULL,
    txn_type            TEXT NOT NULL DEFAULT 'CREDIT',
    meta_particulars    TEXT,
    meta_code           TEXT,
    meta_reference      TEXT,
    other_party_account TEXT,
    match_status        TEXT NOT NULL DEFAULT 'unmatched',
    source              TEXT NOT NULL DEFAULT 'manual',
    import_hash         TEXT,
    expense_property_id TEXT REFERENCES properties(id),
    expense_category    TEXT,
    created_at          TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, provider_id)
);
CREATE INDEX IF NOT EXISTS idx_transactions_date ON transactions (owner_id, txn_date DESC);
CREATE INDEX IF NOT EXISTS idx_transactions_owner ON transactions (owner_id);

CREATE TABLE IF NOT EXISTS transaction_matches (
    id             TEXT NOT NULL PRIMARY KEY,
    owner_id       TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    transaction_id TEXT NOT NULL REFERENCES transactions(id) ON DELETE CASCADE,
    tenancy_id     TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    match_type     TEXT NOT NULL,
    confidence     INTEGER NOT NULL DEFAULT 100,
    notes          TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (transaction_id)
);

CREATE TABLE IF NOT EXISTS learned_match_patterns (
    id            TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id    TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    pattern_type  TEXT NOT NULL,
    pattern_value TEXT NOT NULL,
    hit_count     INTEGER NOT NULL DEFAULT 1,
    created_at    TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at    TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, tenancy_id, pattern_type, pattern_value)
);

CREATE TABLE IF NOT EXISTS documents (
    id              TEXT NOT NULL PRIMARY KEY,
    owner_id        TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id     TEXT REFERENCES properties(id),
    tenant_id       TEXT REFERENCES tenants(id),
    tenancy_id      TEXT REFERENCES tenancies(id),
    s3_key          TEXT NOT NULL,
    filename        TEXT NOT NULL,
    content_type    TEXT NOT NULL DEFAULT 'application/octet-stream',
    size_bytes      INTEGER NOT NULL DEFAULT 0,
    doc_type        TEXT NOT NULL DEFAULT 'other',
    description     TEXT NOT NULL DEFAULT '',
    sha256          TEXT NOT NULL DEFAULT '',
    retention_until TEXT,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_documents_owner ON documents (owner_id);
CREATE INDEX IF NOT EXISTS idx_documents_tenancy ON documents (tenancy_id);

CREATE TABLE IF NOT EXISTS crm_log (
    id          TEXT NOT NULL PRIMARY KEY,
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id TEXT REFERENCES properties(id),
    tenant_id   TEXT REFERENCES tenants(id),
    tenancy_id  TEXT REFERENCES tenancies(id),
    entry_type  TEXT NOT NULL DEFAULT 'note',
    body        TEXT NOT NULL,
    logged_at   TEXT NOT NULL DEFAULT (datetime('now')),
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_crm_log_owner ON crm_log (owner_id, logged_at DESC);
CREATE INDEX IF NOT EXISTS idx_crm_log_tenancy ON crm_log (tenancy_id);

CREATE TABLE IF NOT EXISTS reminders (
    id           TEXT NOT NULL PRIMARY KEY,
    owner_id     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id  TEXT REFERENCES properties(id),
    tenant_id    TEXT REFERENCES tenants(id),
    tenancy_id   TEXT REFERENCES tenancies(id),
    title        TEXT NOT NULL,
    body         TEXT,
    due_date     TEXT NOT NULL,
    completed    INTEGER NOT NULL DEFAULT 0,
    completed_at TEXT,
    updated_at   TEXT NOT NULL DEFAULT (datetime('now')),
    created_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_reminders_owner ON reminders (owner_id, due_date);
CREATE INDEX IF NOT EXISTS idx_reminders_tenancy ON reminders (tenancy_id);

CREATE TABLE IF NOT EXISTS auto_reminder_log (
    id            TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id    TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    stage         TEXT NOT NULL,
    period_start  TEXT NOT NULL,
    sent_at       TEXT NOT NULL DEFAULT (datetime('now')),
    arrears_cents INTEGER NOT NULL DEFAULT 0,
    UNIQUE (tenancy_id, stage, period_start)
);

CREATE TABLE IF NOT EXISTS overdue_rent_notices (
    id                   TEXT NOT NULL PRIMARY KEY,
    owner_id             TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id           TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    notice_number        INTEGER NOT NULL,
    issue_date           TEXT NOT NULL DEFAULT (date('now')),
    amount_overdue_cents INTEGER NOT NULL,
    overdue_since        TEXT NOT NULL,
    window_start         TEXT NOT NULL,
    notes                TEXT,
    created_at           TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sent_emails (
    id           TEXT NOT NULL PRIMARY KEY,
    owner_id     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    message_key  TEXT NOT NULL UNIQUE,
    to_email     TEXT NOT NULL,
    cc_email     TEXT,
    subject      TEXT NOT NULL,
    body_preview TEXT,
    sent_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS maintenance_requests (
    id                   TEXT NOT NULL PRIMARY KEY,
    owner_id             TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id          TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    tenancy_id           TEXT REFERENCES tenancies(id) ON DELETE SET NULL,
    assigned_tradie_id   TEXT REFERENCES tradies(id) ON DELETE SET NULL,
    title                TEXT NOT NULL,
    description          TEXT,
    priority             TEXT NOT NULL DEFAULT 'normal',
    status               TEXT NOT NULL DEFAULT 'reported',
    due_date             TEXT,
    completed_at         TEXT,
    estimated_cost_cents INTEGER,
    actual_cost_cents    INTEGER,
    notes                TEXT,
    created_at           TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at           TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_maintenance_owner ON maintenance_requests (owner_id);
CREATE INDEX IF NOT EXISTS idx_maintenance_property ON maintenance_requests (property_id);

CREATE TABLE IF NOT EXISTS tradies (
    id             TEXT NOT NULL PRIMARY KEY,
    owner_id       TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    contact_type   TEXT NOT NULL,
    company_name   TEXT,
    full_name      TEXT NOT NULL,
    phone          TEXT,
    website        TEXT,
    address        TEXT,
    gst_number     TEXT,
    gst_registered INTEGER NOT NULL DEFAULT 0,
    notes          TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at     TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS tradie_properties (
    tradie_id   TEXT NOT NULL REFERENCES tradies(id) ON DELETE CASCADE,
    property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    PRIMARY KEY (tradie_id, property_id)
);

CREATE TABLE IF NOT EXISTS expenses (
    id             TEXT NOT NULL PRIMARY KEY,
    owner_id       TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id    TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    category       TEXT NOT NULL,
    description    TEXT NOT NULL,
    amount_cents   INTEGER NOT NULL,
    expense_date   TEXT NOT NULL,
    gst_inclusive  INTEGER NOT NULL DEFAULT 0,
    receipt_doc_id TEXT REFERENCES documents(id),
    notes          TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_expenses_owner ON expenses (owner_id);
CREATE INDEX IF NOT EXISTS idx_expenses_property ON expenses (property_id, expense_date DESC);

CREATE TABLE IF NOT EXISTS inspections (
    id              TEXT NOT NULL PRIMARY KEY,
    owner_id        TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id     TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    tenancy_id      TEXT REFERENCES tenancies(id) ON DELETE SET NULL,
    inspection_date TEXT NOT NULL,
    inspection_type TEXT NOT NULL,
    overall_notes   TEXT,
    status          TEXT NOT NULL DEFAULT 'scheduled',
    created_at      TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS inspection_items (
    id            TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    inspection_id TEXT NOT NULL REFERENCES inspections(id) ON DELETE CASCADE,
    room          TEXT NOT NULL,
    condition     TEXT NOT NULL DEFAULT 'good',
    notes         TEXT,
    photo_key     TEXT,
    photo_size    INTEGER DEFAULT 0,
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS document_signatures (
    id                      TEXT NOT NULL PRIMARY KEY,
    owner_id                TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    document_id             TEXT REFERENCES documents(id),
    document_hash           TEXT NOT NULL,
    signature               TEXT NOT NULL,
    signer_name             TEXT NOT NULL,
    signer_email            TEXT NOT NULL,
    signer_ip               TEXT,
    nonce                   TEXT NOT NULL,
    signed_at               TEXT NOT NULL DEFAULT (datetime('now')),
    certificate_fingerprint TEXT NOT NULL,
    consent_text            TEXT NOT NULL,
    metadata                TEXT,
    signing_request_id      TEXT,
    signer_role             TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS signing_requests (
    id                    TEXT NOT NULL PRIMARY KEY,
    owner_id              TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    document_id           TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
    document_hash         TEXT NOT NULL,
    tenant_name           TEXT NOT NULL,
    tenant_email          TEXT NOT NULL,
    status                TEXT NOT NULL DEFAULT 'pending',
    token_hash            TEXT NOT NULL,
    token_expires_at      TEXT NOT NULL,
    message               TEXT,
    landlord_signature_id TEXT REFERENCES document_signatures(id),
    tenant_signature_id   TEXT REFERENCES document_signatures(id),
    landlord_signed_at    TEXT,
    tenant_signed_at      TEXT,
    completed_at          TEXT,
    cancelled_at          TEXT,
    resend_count          INTEGER NOT NULL DEFAULT 0,
    created_at            TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS signing_events (
    id                 TEXT NOT NULL PRIMARY KEY,
    owner_id           TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    signing_request_id TEXT NOT NULL REFERENCES signing_requests(id) ON DELETE CASCADE,
    event_type         TEXT NOT NULL,
    actor_role         TEXT NOT NULL,
    ip_address         TEXT,
    user_agent         TEXT,
    details            TEXT,
    created_at         TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS property_compliance (
    id              TEXT NOT NULL PRIMARY KEY,
    owner_id        TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id     TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    item_key        TEXT NOT NULL,
    compliant       INTEGER,
    compliance_date TEXT,
    exempt          INTEGER NOT NULL DEFAULT 0,
    notes           TEXT,
    created_at      TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at      TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (property_id, item_key)
);

CREATE TABLE IF NOT EXISTS tenancy_checklist (
    id                          TEXT NOT NULL PRIMARY KEY,
    owner_id                    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id                  TEXT NOT NULL UNIQUE REFERENCES tenancies(id) ON DELETE CASCADE,
    tenancy_agreement_signed_at TEXT,
    bond_received_at            TEXT,
    bond_amount_cents           INTEGER,
    bond_lodged_at              TEXT,
    bond_lodgement_ref          TEXT,
    healthy_homes_statement_at  TEXT,
    insulation_statement_at     TEXT,
    smoke_alarms_checked_at     TEXT,
    meter_readings_at           TEXT,
    meter_notes                 TEXT,
    keys_handed_at              TEXT,
    keys_notes                  TEXT,
    condition_report_at         TEXT,
    condition_report_notes      TEXT,
    tenant_info_pack_at         TEXT,
    general_notes               TEXT,
    created_at                  TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                  TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS tribunal_cases (
    id                           TEXT NOT NULL PRIMARY KEY,
    owner_id                     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id                   TEXT NOT NULL REFERENCES tenancies(id),
    case_type                    TEXT NOT NULL DEFAULT 'rent_arrears',
    status                       TEXT NOT NULL DEFAULT 'draft',
    tt_application_number        TEXT,
    filed_at                     TEXT,
    hearing_date                 TEXT,
    hearing_location             TEXT NOT NULL DEFAULT '',
    decision_date                TEXT,
    decision_outcome             TEXT,
    amount_claimed_cents         INTEGER NOT NULL DEFAULT 0,
    amount_awarded_cents         INTEGER,
    bond_ordered_to_landlord     INTEGER NOT NULL DEFAULT 0,
    bond_amount_ordered_cents    INTEGER,
    ordered_weekly_payment_cents INTEGER,
    order_payment_start_date     TEXT,
    notes                        TEXT NOT NULL DEFAULT '',
    created_at                   TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                   TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS tribunal_damage_items (
    id                     TEXT NOT NULL PRIMARY KEY,
    owner_id               TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    case_id                TEXT NOT NULL REFERENCES tribunal_cases(id) ON DELETE CASCADE,
    description            TEXT NOT NULL,
    item_type              TEXT NOT NULL DEFAULT 'other',
    install_date           TEXT,
    damage_date            TEXT NOT NULL DEFAULT (date('now')),
    useful_life_years      INTEGER NOT NULL DEFAULT 10,
    total_quantity         REAL NOT NULL DEFAULT 1,
    damaged_quantity       REAL NOT NULL DEFAULT 1,
    replacement_cost_cents INTEGER NOT NULL DEFAULT 0,
    calculated_claim_cents INTEGER NOT NULL DEFAULT 0,
    quote_document_id      TEXT REFERENCES documents(id),
    notes                  TEXT NOT NULL DEFAULT '',
    created_at             TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS notifications (
    id         TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    title      TEXT NOT NULL,
    body       TEXT NOT NULL DEFAULT '',
    link       TEXT,
    read_at    TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS notification_preferences (
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    category      TEXT NOT NULL,
    email_enabled INTEGER NOT NULL DEFAULT 0,
    inapp_enabled INTEGER NOT NULL DEFAULT 1,
    updated_at    TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (owner_id, category)
);

CREATE TABLE IF NOT EXISTS custom_templates (
    id         TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    title      TEXT NOT NULL,
    subject    TEXT NOT NULL DEFAULT '',
    body       TEXT NOT NULL,
    category   TEXT NOT NULL DEFAULT 'general',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS feature_requests (
    id              TEXT NOT NULL PRIMARY KEY,
    owner_id        TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    title           TEXT NOT NULL,
    description     TEXT NOT NULL DEFAULT '',
    status          TEXT NOT NULL DEFAULT 'open',
    admin_response  TEXT,
    vote_count      INTEGER NOT NULL DEFAULT 0,
    visible         INTEGER NOT NULL DEFAULT 1,
    moderation_note TEXT,
    created_at      TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS feature_request_votes (
    owner_id           TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    feature_request_id TEXT NOT NULL REFERENCES feature_requests(id) ON DELETE CASCADE,
    created_at         TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (owner_id, feature_request_id)
);

CREATE TABLE IF NOT EXISTS help_videos (
    page_key   TEXT NOT NULL PRIMARY KEY,
    label      TEXT NOT NULL,
    youtube_id TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS payment_notification_optouts (
    id           TEXT NOT NULL PRIMARY KEY,
    tenancy_id   TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    tenant_email TEXT NOT NULL,
    opted_out_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (tenancy_id, tenant_email)
);

CREATE TABLE IF NOT EXISTS sh_bank_connections (
    id               TEXT NOT NULL PRIMARY KEY,
    owner_id         TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    provider         TEXT NOT NULL,
    account_id       TEXT NOT NULL,
    account_name     TEXT NOT NULL DEFAULT '',
    access_token     TEXT NOT NULL,
    refresh_token    TEXT,
    token_expires_at TEXT,
    last_synced_at   TEXT,
    created_at       TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sh_cdr_oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    provider      TEXT NOT NULL,
    callback_url  TEXT NOT NULL,
    pkce_verifier TEXT,
    nonce         TEXT,
    expires_at    TEXT NOT NULL DEFAULT (datetime('now', '+15 minutes')),
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS bond_connections (
    owner_id         TEXT NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    access_token     TEXT NOT NULL,
    refresh_token    TEXT NOT NULL,
    token_expires_at TEXT NOT NULL,
    landlord_number  TEXT,
    llc_id           TEXT,
    created_at       TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at       TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS xero_connections (
    id               TEXT NOT NULL PRIMARY KEY,
    owner_id         TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    xero_tenant_id   TEXT NOT NULL,
    tenant_name      TEXT,
    access_token     TEXT NOT NULL,
    refresh_token    TEXT NOT NULL,
    token_expires_at TEXT NOT NULL,
    connected_at     TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at       TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, xero_tenant_id)
);

CREATE TABLE IF NOT EXISTS password_reset_tokens (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT REFERENCES owners(id) ON DELETE CASCADE,
    profile_id TEXT,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TEXT NOT NULL,
    used_at    TEXT
);

CREATE TABLE IF NOT EXISTS inspection_templates (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    items       TEXT NOT NULL DEFAULT '[]',
    updated_at  TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, property_id)
);

CREATE TABLE IF NOT EXISTS activity_log (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    actor_id    TEXT,
    property_id TEXT,
    tenancy_id  TEXT,
    action      TEXT NOT NULL,
    summary     TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_activity_log_owner ON activity_log (owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS bank_connections (
    id                TEXT NOT NULL PRIMARY KEY,
    owner_id          TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    provider          TEXT NOT NULL DEFAULT '',
    display_name      TEXT NOT NULL DEFAULT '',
    account_name      TEXT NOT NULL DEFAULT '',
    account_id        TEXT NOT NULL DEFAULT '',
    user_token        TEXT NOT NULL DEFAULT '',
    connected_at      TEXT NOT NULL DEFAULT (datetime('now')),
    last_synced_at    TEXT,
    connection_status TEXT NOT NULL DEFAULT 'active',
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, account_id)
);

CREATE TABLE IF NOT EXISTS login_events (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    method     TEXT NOT NULL DEFAULT 'password',
    ip         TEXT,
    user_agent TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_login_events_owner ON login_events (owner_id, created_at DESC);

CREATE TABLE IF NOT EXISTS schema_version (
    version    INTEGER NOT NULL PRIMARY KEY,
    applied_at TEXT    NOT NULL DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO schema_version (version) VALUES (1);
