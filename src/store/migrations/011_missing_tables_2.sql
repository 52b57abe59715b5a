-- Property-manager contacts and assignments, address and valuation data, applicant profiles, CSV templates, access grants and invitations, accounting sync log.

CREATE TABLE IF NOT EXISTS landlord_contacts (
    id                      TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id                TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    name                    TEXT NOT NULL,
    email                   TEXT,
    phone                   TEXT,
    company_name            TEXT,
    bank_account            TEXT,
    bank_account_name       TEXT,
    tax_id                  TEXT,
    gst_registered          INTEGER NOT NULL DEFAULT 0,
    notes                   TEXT,
    portal_token            TEXT,
    portal_token_expires_at TEXT,
    source_owner_id         TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at              TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_landlord_contacts_owner ON landlord_contacts (owner_id);

CREATE TABLE IF NOT EXISTS pm_property_assignments (
    id           TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    property_id  TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    pm_owner_id  TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    granted_by   TEXT REFERENCES owners(id),
    owner_id     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    assigned_at  TEXT NOT NULL DEFAULT (datetime('now')),
    ended_at     TEXT,
    ended_reason TEXT
);
CREATE INDEX IF NOT EXISTS idx_pm_property_assignments_pm ON pm_property_assignments (pm_owner_id);
CREATE INDEX IF NOT EXISTS idx_pm_property_assignments_property ON pm_property_assignments (property_id);

CREATE TABLE IF NOT EXISTS property_registry (
    linz_address_id         INTEGER NOT NULL PRIMARY KEY,
    address_line1           TEXT NOT NULL DEFAULT '',
    suburb                  TEXT,
    city                    TEXT NOT NULL DEFAULT '',
    postcode                TEXT NOT NULL DEFAULT '',
    territorial_authority   TEXT,
    property_type           TEXT,
    bedrooms                INTEGER,
    bathrooms               INTEGER,
    capital_value_cents     INTEGER,
    land_value_cents        INTEGER,
    improvement_value_cents INTEGER,
    annual_rates_cents      INTEGER,
    valuation_date          TEXT,
    land_area_sqm           REAL,
    floor_area_sqm          REAL,
    title_number            TEXT,
    legal_description       TEXT,
    land_use                TEXT,
    enrichment_source       TEXT,
    enrichment_updated_at   TEXT,
    nzpost_dpid             TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at              TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS linz_addresses (
    address_id            INTEGER NOT NULL PRIMARY KEY,
    full_address          TEXT NOT NULL DEFAULT '',
    full_address_number   TEXT,
    full_road_name        TEXT,
    suburb_locality       TEXT,
    town_city             TEXT,
    territorial_authority TEXT,
    gd2000_xcoord         REAL,
    gd2000_ycoord         REAL,
    updated_at            TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_linz_addresses_addr ON linz_addresses (full_address);

CREATE TABLE IF NOT EXISTS market_rent_data (
    id                   TEXT NOT NULL PRIMARY KEY,
    suburb               TEXT NOT NULL,
    city                 TEXT NOT NULL,
    bedrooms             INTEGER,
    median_rent_cents    INTEGER NOT NULL,
    lower_quartile_cents INTEGER,
    upper_quartile_cents INTEGER,
    sample_count         INTEGER NOT NULL,
    source               TEXT NOT NULL DEFAULT 'trademe.co.nz',
    period_start         TEXT NOT NULL,
    period_end           TEXT NOT NULL,
    created_at           TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_market_rent_lookup ON market_rent_data (city, suburb, bedrooms);

CREATE TABLE IF NOT EXISTS tenant_profiles (
    id                      TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    email                   TEXT NOT NULL UNIQUE,
    full_name               TEXT NOT NULL,
    phone                   TEXT,
    password_hash           TEXT,
    google_id               TEXT,
    google_email            TEXT,
    apple_id                TEXT,
    apple_email             TEXT,
    email_verified_at       TEXT,
    email_verify_token      TEXT,
    email_verify_expires_at TEXT,
    referral_code           TEXT,
    bank_account_id         TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at              TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS csv_import_templates (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    name       TEXT NOT NULL,
    mapping    TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS owner_access (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    user_id    TEXT NOT NULL,
    role       TEXT NOT NULL DEFAULT 'viewer',
    granted_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, user_id)
);

CREATE TABLE IF NOT EXISTS owner_invitations (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    email       TEXT NOT NULL,
    role        TEXT NOT NULL DEFAULT 'viewer',
    token_hash  TEXT NOT NULL,
    expires_at  TEXT NOT NULL,
    accepted_at TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS xero_sync_log (
    id            TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    entity_type   TEXT NOT NULL,
    entity_id     TEXT NOT NULL,
    xero_id       TEXT,
    status        TEXT NOT NULL DEFAULT 'pending',
    error_message TEXT,
    synced_at     TEXT,
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);
