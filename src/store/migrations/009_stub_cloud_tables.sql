-- Bank-feed connections as the cloud edition keeps them, for databases that lack them.

CREATE TABLE IF NOT EXISTS bank_connections (
    id         TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    provider   TEXT NOT NULL DEFAULT '',
    account_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, account_id)
);
