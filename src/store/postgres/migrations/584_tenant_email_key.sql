-- Each tenant record's address lower-cased (email_key), generated from the address, and indexed for
-- the records not yet linked to a profile: the tenant portal finds a verified profile's records by
-- it. Under row-level security a condition on lower(email) cannot use the index of lower(email)
-- (lower() is not leakproof, so the policy must be checked first), and every tenant record of the
-- platform was read; a condition on the column itself can.
ALTER TABLE tenants ADD COLUMN IF NOT EXISTS email_key TEXT GENERATED ALWAYS AS (lower(email)) STORED;
CREATE INDEX IF NOT EXISTS idx_tenants_email_key ON tenants (email_key) WHERE tenant_profile_id IS NULL;
