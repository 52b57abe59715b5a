-- The cloud end of the bank-feed proxy: open-banking authorisations started for an instance (one
-- row each, consumed once by the bank's callback, 15 minutes), the instances' connected bank
-- accounts with their sealed tokens, and the instances' daily count of proxied syncs.

CREATE TABLE IF NOT EXISTS proxy_cdr_oauth_states (
    state         TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL,
    instance_id   TEXT NOT NULL,
    provider      TEXT NOT NULL,
    callback_url  TEXT NOT NULL,
    pkce_verifier TEXT,
    expires_at    TEXT NOT NULL,
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_proxy_cdr_oauth_states_expires ON proxy_cdr_oauth_states (expires_at);

CREATE TABLE IF NOT EXISTS proxy_bank_connections (
    id               TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id         TEXT NOT NULL,
    instance_id      TEXT NOT NULL,
    provider         TEXT NOT NULL,
    account_id       TEXT NOT NULL,
    account_name     TEXT NOT NULL DEFAULT '',
    access_token     TEXT NOT NULL,
    refresh_token    TEXT,
    token_expires_at TEXT,
    last_synced_at   TEXT,
    created_at       TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (instance_id, provider, account_id)
);

ALTER TABLE sh_instances ADD COLUMN cdr_syncs_today INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sh_instances ADD COLUMN cdr_sync_date TEXT;
