-- The send pipeline: deduplication buckets of sent mail, the recipients' unsubscribe registry
-- and the e-mail cadence of notification categories (NULL reads as "immediate").

ALTER TABLE sent_emails ADD COLUMN IF NOT EXISTS dedupe_bucket TEXT;

CREATE INDEX IF NOT EXISTS idx_sent_emails_dedupe ON sent_emails (owner_id, dedupe_bucket, sent_at);

CREATE TABLE IF NOT EXISTS email_unsubscribes (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    recipient_email TEXT NOT NULL,
    scope_kind      TEXT NOT NULL,
    scope_value     TEXT,
    owner_id        UUID,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_email_unsubscribes_scope
 ON email_unsubscribes (lower(recipient_email), scope_kind, COALESCE(scope_value, ''), COALESCE(owner_id::text, ''));

ALTER TABLE notification_preferences ADD COLUMN IF NOT EXISTS email_cadence TEXT;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE email_unsubscribes ADD CONSTRAINT email_unsubscribes_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
