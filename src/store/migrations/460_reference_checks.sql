-- Reference check cards: a landlord's checks of an applicant's referees, answered on the card by
-- the landlord or by the referee through a mailed link (only the link token's SHA-256 is kept).
-- The answers are JSON text: an array of {"key", "answer"} in the questions' order.
CREATE TABLE IF NOT EXISTS reference_checks (
    id                     TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id               TEXT NOT NULL,
    tenant_profile_id      TEXT,
    card_type              TEXT NOT NULL,
    mode                   TEXT NOT NULL DEFAULT 'onscreen',
    status                 TEXT NOT NULL DEFAULT 'open',
    subject_name           TEXT,
    referee_name           TEXT,
    referee_phone          TEXT,
    referee_email          TEXT,
    responses              TEXT,
    notes                  TEXT,
    response_token         TEXT,
    response_token_expires TEXT,
    opened_at              TEXT NOT NULL,
    sent_at                TEXT,
    responded_at           TEXT,
    completed_at           TEXT,
    created_at             TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at             TEXT NOT NULL DEFAULT (datetime('now'))
);
-- An owner's cards of one applicant, newest first (the applicant page).
CREATE INDEX IF NOT EXISTS idx_reference_checks_owner_profile ON reference_checks (owner_id, tenant_profile_id, created_at);
-- The referee's link finds its card by the token's digest.
CREATE INDEX IF NOT EXISTS idx_reference_checks_token ON reference_checks (response_token) WHERE response_token IS NOT NULL;
