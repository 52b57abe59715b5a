-- Open-banking authorisations started by the cloud edition itself: one row per start, consumed
-- once by the bank's callback within 30 minutes (a landlord's start names the owner, an
-- applicant's the profile).

CREATE TABLE IF NOT EXISTS oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT,
    profile_id    TEXT,
    return_host   TEXT NOT NULL,
    expires_at    TEXT NOT NULL,
    pkce_verifier TEXT,
    provider      TEXT,
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_oauth_states_expires ON oauth_states (expires_at);
