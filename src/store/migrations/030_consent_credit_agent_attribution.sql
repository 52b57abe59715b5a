-- Applicant consents and credit checks; the acting account of inspections and maintenance.

ALTER TABLE tenant_profiles ADD COLUMN consent_credit_check INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tenant_profiles ADD COLUMN consent_background_check INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS applicant_consent_log (
    id                   TEXT NOT NULL PRIMARY KEY,
    tenant_profile_id    TEXT NOT NULL REFERENCES tenant_profiles(id) ON DELETE CASCADE,
    consent_type         TEXT NOT NULL CHECK (consent_type IN ('credit_check', 'background_check')),
    consented            INTEGER NOT NULL,
    ip_address           TEXT,
    consent_text_version TEXT NOT NULL DEFAULT '1.0',
    created_at           TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS credit_report_cache (
    id                TEXT NOT NULL PRIMARY KEY,
    tenant_profile_id TEXT NOT NULL REFERENCES tenant_profiles(id) ON DELETE CASCADE,
    requested_at      TEXT NOT NULL DEFAULT (datetime('now')),
    expires_at        TEXT NOT NULL,
    raw_response      TEXT,
    report_s3_key     TEXT
);

CREATE TABLE IF NOT EXISTS credit_report_requests (
    id                TEXT NOT NULL PRIMARY KEY,
    cache_id          TEXT REFERENCES credit_report_cache(id) ON DELETE CASCADE,
    tenant_profile_id TEXT NOT NULL REFERENCES tenant_profiles(id) ON DELETE CASCADE,
    owner_id          TEXT NOT NULL REFERENCES owners(id),
    stripe_charge_id  TEXT,
    amount_cents      INTEGER NOT NULL,
    status            TEXT NOT NULL DEFAULT 'pending_payment' CHECK (status IN ('pending_payment', 'pending_report', 'ready', 'failed')),
    refund_id         TEXT,
    requested_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

ALTER TABLE inspections ADD COLUMN performed_by_owner_id TEXT REFERENCES owners(id);
ALTER TABLE maintenance_requests ADD COLUMN requested_by_owner_id TEXT REFERENCES owners(id);
