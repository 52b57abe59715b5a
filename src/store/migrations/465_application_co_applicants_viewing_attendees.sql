-- The people an applicant names as sharing a tenancy applied for, and an applicant's registrations
-- for open homes: one row per viewing and profile, so registering again after a cancellation
-- updates the row it had.
CREATE TABLE IF NOT EXISTS application_co_applicants (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    application_id TEXT NOT NULL REFERENCES tenant_applications(id) ON DELETE CASCADE,
    owner_id       TEXT NOT NULL,
    full_name      TEXT NOT NULL,
    email          TEXT,
    relationship   TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_application_co_applicants_application ON application_co_applicants (application_id, created_at);

CREATE TABLE IF NOT EXISTS viewing_attendees (
    id                TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    viewing_id        TEXT NOT NULL REFERENCES viewings(id) ON DELETE CASCADE,
    owner_id          TEXT NOT NULL,
    tenant_profile_id TEXT NOT NULL,
    name              TEXT NOT NULL,
    email             TEXT,
    -- "registered" or "cancelled".
    status            TEXT NOT NULL DEFAULT 'registered',
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at        TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (viewing_id, tenant_profile_id)
);
CREATE INDEX IF NOT EXISTS idx_viewing_attendees_owner ON viewing_attendees (owner_id, viewing_id);
