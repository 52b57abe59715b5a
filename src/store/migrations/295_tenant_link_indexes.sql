-- The tenant portal reaches a profile's tenancies through its tenant records: by the profile id a
-- record carries, or by the record's address (any case) once the profile's address is verified,
-- and from the records to their tenancies.
CREATE INDEX IF NOT EXISTS idx_tenants_profile ON tenants (tenant_profile_id);
CREATE INDEX IF NOT EXISTS idx_tenants_email_lower ON tenants (lower(email));
CREATE INDEX IF NOT EXISTS idx_tenancy_tenants_tenant ON tenancy_tenants (tenant_id);
