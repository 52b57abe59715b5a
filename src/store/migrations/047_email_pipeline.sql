-- The send pipeline: deduplication buckets of sent mail, the recipients' unsubscribe registry
-- and the e-mail cadence of notification categories (NULL reads as "immediate").

ALTER TABLE sent_emails ADD COLUMN dedupe_bucket TEXT;
CREATE INDEX IF NOT EXISTS idx_sent_emails_dedupe ON sent_emails (owner_id, dedupe_bucket, sent_at);

CREATE TABLE IF NOT EXISTS email_unsubscribes (
    id              TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    recipient_email TEXT NOT NULL,
    scope_kind      TEXT NOT NULL,
    scope_value     TEXT,
    owner_id        TEXT REFERENCES owners(id) ON DELETE CASCADE,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
-- One row per opt-out: a repeated confirmation conflicts and is ignored.
CREATE UNIQUE INDEX IF NOT EXISTS idx_email_unsubscribes_scope
    ON email_unsubscribes (lower(recipient_email), scope_kind, COALESCE(scope_value, ''), COALESCE(owner_id, ''));

ALTER TABLE notification_preferences ADD COLUMN email_cadence TEXT;
