-- Every mail sent is recorded, also mail no account sends (address confirmations, password resets,
-- applicant and operator mail): a sent mail's owner is optional. A row without an owner matches no
-- owner's policy, so only the administrative scope sees or writes it.
ALTER TABLE sent_emails ALTER COLUMN owner_id DROP NOT NULL;
-- The operator's list of sent mail, newest first.
CREATE INDEX IF NOT EXISTS idx_sent_emails_sent_at ON sent_emails (sent_at);
