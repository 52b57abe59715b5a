-- An account's tenants by address, in any case (email_key): the applicant page finds the owner's
-- tenants of an applicant's profile by its e-mail. The only index of the address was of the
-- records not yet linked to a profile, so the page read every tenant of the account (2,000 at 2,000
-- properties).
CREATE INDEX IF NOT EXISTS idx_tenants_owner_email_key ON tenants (owner_id, email_key);
