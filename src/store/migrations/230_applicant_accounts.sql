-- Applicant accounts: a session generation that a password reset or a sign-out raises (a session
-- holds only while its token carries the profile's current generation), and the look-ups the
-- sign-up, verification and invitation steps make by address or token.
ALTER TABLE tenant_profiles ADD COLUMN session_generation INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_tenant_profiles_verify_token ON tenant_profiles (email_verify_token) WHERE email_verify_token IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_invite_refs_open_tenant_email ON invite_refs (lower(tenant_email)) WHERE used_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_owners_google_email_lower ON owners (lower(google_email));
