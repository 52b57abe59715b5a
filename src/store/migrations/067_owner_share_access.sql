-- Share links: when the recipient first and last opened the account and how often, and the
-- one-time codes that open it (the code's HMAC, its expiry and wrong tries, and the requests of
-- the current hour), kept in the database so that any process can verify a code another mailed.

ALTER TABLE owner_shares ADD COLUMN first_viewed_at TEXT;
ALTER TABLE owner_shares ADD COLUMN last_viewed_at TEXT;
ALTER TABLE owner_shares ADD COLUMN view_count INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS owner_share_codes (
    share_id          TEXT NOT NULL PRIMARY KEY,
    owner_id          TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    code_hmac         TEXT,
    expires_at        TEXT,
    attempts          INTEGER NOT NULL DEFAULT 0,
    window_started_at TEXT NOT NULL,
    window_requests   INTEGER NOT NULL DEFAULT 0
);
