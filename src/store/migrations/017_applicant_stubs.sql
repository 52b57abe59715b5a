-- Applicant profiles (reduced, when missing) and profile shares, read by landlord pages.

CREATE TABLE IF NOT EXISTS tenant_profiles (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS profile_shares (
    id                TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16)))),
    tenant_profile_id TEXT NOT NULL REFERENCES tenant_profiles(id),
    recipient_email   TEXT NOT NULL,
    recipient_name    TEXT,
    share_token       TEXT NOT NULL UNIQUE,
    share_type        TEXT NOT NULL DEFAULT 'external',
    owner_id          TEXT,
    expires_at        DATETIME,
    first_viewed_at   DATETIME,
    revoked_at        DATETIME,
    created_at        DATETIME NOT NULL DEFAULT (datetime('now'))
);
