-- Console sessions held by the server: the cookie carries a random secret and the row only its
-- SHA-256, so a copied database row opens nothing. A session ends when its row goes (sign-out,
-- the operator's removal, the second factor turned off) or when the guard finds it idle for an
-- hour, twelve hours old, or signed in under a password the operator no longer has
-- (password_fingerprint: the SHA-256 of the password hash in force at sign-in).
CREATE TABLE IF NOT EXISTS admin_sessions (
    id                   TEXT NOT NULL PRIMARY KEY,
    admin_id             TEXT NOT NULL,
    secret_hash          TEXT NOT NULL,
    password_fingerprint TEXT NOT NULL,
    created_at           TEXT NOT NULL,
    last_used_at         TEXT NOT NULL,
    ip                   TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_admin_sessions_secret ON admin_sessions (secret_hash);
CREATE INDEX IF NOT EXISTS idx_admin_sessions_admin ON admin_sessions (admin_id);
