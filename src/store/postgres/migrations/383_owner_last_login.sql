-- Each account's latest sign-in, kept by the sign-in writer beside its login_events row, so the
-- operator's account list can read it in order from an index instead of grouping every sign-in.
ALTER TABLE owners ADD COLUMN IF NOT EXISTS last_login_at TIMESTAMPTZ;
UPDATE owners SET last_login_at = (SELECT MAX(l.created_at) FROM login_events l WHERE l.owner_id = owners.id);
CREATE INDEX IF NOT EXISTS idx_owners_last_login ON owners (last_login_at DESC NULLS LAST, id);
-- The operator's chart of sign-up sources counts from this index alone.
CREATE INDEX IF NOT EXISTS idx_owners_signup_source ON owners (signup_source);
-- The operator's account search (a case-folded text anywhere in the address or the name, read as
-- one text with a line break between them) reads this trigram index; SQLite scans the accounts.
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS idx_owners_search_trgm ON owners USING gin (lower(email || '
' || COALESCE(full_name, '')) gin_trgm_ops);
