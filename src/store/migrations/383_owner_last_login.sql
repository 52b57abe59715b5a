-- Each account's latest sign-in, kept by the sign-in writer beside its login_events row, so the
-- operator's account list can read it in order from an index instead of grouping every sign-in.
ALTER TABLE owners ADD COLUMN last_login_at TEXT;
UPDATE owners SET last_login_at = (SELECT MAX(l.created_at) FROM login_events l WHERE l.owner_id = owners.id);
-- Newest first; accounts that never signed in (NULL) sort last in a descending SQLite index.
CREATE INDEX IF NOT EXISTS idx_owners_last_login ON owners (last_login_at DESC, id);
-- The operator's chart of sign-up sources counts from this index alone.
CREATE INDEX IF NOT EXISTS idx_owners_signup_source ON owners (signup_source);
