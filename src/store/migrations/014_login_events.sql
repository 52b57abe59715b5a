-- Sign-in events, for databases that lack them.

CREATE TABLE IF NOT EXISTS login_events (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    method     TEXT NOT NULL DEFAULT 'password',
    ip         TEXT,
    user_agent TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_login_events_owner ON login_events (owner_id, created_at DESC);
