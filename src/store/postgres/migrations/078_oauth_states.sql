-- Open-banking authorisations started by the cloud edition itself: one row per start, consumed
-- once by the bank's callback within 30 minutes (a landlord's start names the owner, an
-- applicant's the profile). The callback has no session: it consumes the row in the admin scope.

CREATE TABLE IF NOT EXISTS oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      UUID,
    profile_id    UUID,
    return_host   TEXT NOT NULL,
    expires_at    TIMESTAMPTZ NOT NULL,
    pkce_verifier TEXT,
    provider      TEXT,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_oauth_states_expires ON oauth_states (expires_at);

ALTER TABLE oauth_states ENABLE ROW LEVEL SECURITY;

ALTER TABLE oauth_states FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS oauth_states_owner ON oauth_states;

CREATE POLICY oauth_states_owner ON oauth_states
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS oauth_states_admin ON oauth_states;

CREATE POLICY oauth_states_admin ON oauth_states
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');
