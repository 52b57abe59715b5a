-- Every mail sent is recorded, also mail no account sends (address confirmations, password resets,
-- applicant and operator mail): a sent mail's owner is optional. SQLite cannot drop NOT NULL in
-- place, so the table is rebuilt with its rows and indexes.
CREATE TABLE sent_emails_new (
    id            TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT REFERENCES owners(id) ON DELETE CASCADE,
    message_key   TEXT NOT NULL UNIQUE,
    to_email      TEXT NOT NULL,
    cc_email      TEXT,
    subject       TEXT NOT NULL,
    body_preview  TEXT,
    sent_at       TEXT NOT NULL DEFAULT (datetime('now')),
    dedupe_bucket TEXT
);
INSERT INTO sent_emails_new (id, owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at, dedupe_bucket)
SELECT id, owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at, dedupe_bucket FROM sent_emails;
DROP TABLE sent_emails;
ALTER TABLE sent_emails_new RENAME TO sent_emails;
CREATE INDEX IF NOT EXISTS idx_sent_emails_dedupe ON sent_emails (owner_id, dedupe_bucket, sent_at);
CREATE INDEX IF NOT EXISTS idx_sent_emails_recipient ON sent_emails (lower(to_email), sent_at);
-- The operator's list of sent mail, newest first.
CREATE INDEX IF NOT EXISTS idx_sent_emails_sent_at ON sent_emails (sent_at);
