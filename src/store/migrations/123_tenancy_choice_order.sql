-- The tenancy pickers read the owner's properties in address order and each property's current
-- tenancies, stopping at the first matches: the properties by (owner, address line); the tenancies
-- by (property, owner) with the columns the test of each one reads, so a non-matching tenancy is
-- passed over without reading its row.
CREATE INDEX IF NOT EXISTS idx_properties_owner_address ON properties (owner_id, address_line1);
CREATE INDEX IF NOT EXISTS idx_tenancies_property_owner ON tenancies (property_id, owner_id, end_date, tenant_id, activated_at);
