-- Sign-in security: the time step of the last accepted authenticator code (a code is accepted
-- once), the judged answer sets of the current recovery link, the log of judged recovery
-- attempts, and the owner shares that share links open.

ALTER TABLE owners ADD COLUMN totp_last_step INTEGER;
ALTER TABLE owners ADD COLUMN totp_recovery_submissions INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS totp_recovery_attempts (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    ip         TEXT,
    success    INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_totp_recovery_attempts_owner ON totp_recovery_attempts (owner_id, created_at);

CREATE TABLE IF NOT EXISTS owner_shares (
    id              TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id        TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    recipient_email TEXT NOT NULL,
    recipient_name  TEXT,
    role            TEXT NOT NULL DEFAULT 'viewer',
    share_token     TEXT NOT NULL UNIQUE,
    expires_at      TEXT,
    note            TEXT,
    revoked_at      TEXT,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_owner_shares_owner ON owner_shares (owner_id);
