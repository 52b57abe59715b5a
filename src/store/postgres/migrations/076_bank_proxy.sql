-- The cloud end of the bank-feed proxy: open-banking authorisations started for an instance (one
-- row each, consumed once by the bank's callback, 15 minutes), the instances' connected bank
-- accounts with their sealed tokens, and the instances' daily count of proxied syncs.

CREATE TABLE IF NOT EXISTS proxy_cdr_oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      UUID NOT NULL,
    instance_id   UUID NOT NULL,
    provider      TEXT NOT NULL,
    callback_url  TEXT NOT NULL,
    pkce_verifier TEXT,
    expires_at    TIMESTAMPTZ NOT NULL,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_proxy_cdr_oauth_states_expires ON proxy_cdr_oauth_states (expires_at);

ALTER TABLE proxy_cdr_oauth_states ENABLE ROW LEVEL SECURITY;

ALTER TABLE proxy_cdr_oauth_states FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS proxy_cdr_oauth_states_owner ON proxy_cdr_oauth_states;

CREATE POLICY proxy_cdr_oauth_states_owner ON proxy_cdr_oauth_states
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS proxy_cdr_oauth_states_admin ON proxy_cdr_oauth_states;

CREATE POLICY proxy_cdr_oauth_states_admin ON proxy_cdr_oauth_states
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS proxy_bank_connections (
    id               UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id         UUID NOT NULL,
    instance_id      UUID NOT NULL,
    provider         TEXT NOT NULL,
    account_id       TEXT NOT NULL,
    account_name     TEXT NOT NULL DEFAULT '',
    access_token     TEXT NOT NULL,
    refresh_token    TEXT,
    token_expires_at TIMESTAMPTZ,
    last_synced_at   TIMESTAMPTZ,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (instance_id, provider, account_id)
);

ALTER TABLE proxy_bank_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE proxy_bank_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS proxy_bank_connections_owner ON proxy_bank_connections;

CREATE POLICY proxy_bank_connections_owner ON proxy_bank_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS proxy_bank_connections_admin ON proxy_bank_connections;

CREATE POLICY proxy_bank_connections_admin ON proxy_bank_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

ALTER TABLE sh_instances ADD COLUMN IF NOT EXISTS cdr_syncs_today INTEGER NOT NULL DEFAULT 0;

ALTER TABLE sh_instances ADD COLUMN IF NOT EXISTS cdr_sync_date DATE;
