-- The one-shot send's daily cap counts a recipient's mail of the last 24 hours across all owners.
CREATE INDEX IF NOT EXISTS idx_sent_emails_recipient ON sent_emails (lower(to_email), sent_at);
