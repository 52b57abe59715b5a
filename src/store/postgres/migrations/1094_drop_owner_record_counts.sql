-- owner_record_counts (an owner's number of properties, tenancies and tenants) was kept by
-- statement triggers on every write of the three tables. Each count is now worked out on read from
-- the owner's index of its table (src/money/record_counts.h): under a millisecond each at 2,000
-- properties and 20,000 tenancies and tenants. The table, its triggers and their functions go (see
-- src/kept/ for the figures still kept).
DROP TRIGGER IF EXISTS owner_record_counts_property_insert ON properties;
DROP TRIGGER IF EXISTS owner_record_counts_property_delete ON properties;
DROP TRIGGER IF EXISTS owner_record_counts_property_update ON properties;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_insert ON tenancies;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_delete ON tenancies;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_update ON tenancies;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_insert ON tenants;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_delete ON tenants;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_update ON tenants;
DROP FUNCTION IF EXISTS owner_record_counts_on_insert();
DROP FUNCTION IF EXISTS owner_record_counts_on_delete();
DROP FUNCTION IF EXISTS owner_record_counts_on_update();
DROP FUNCTION IF EXISTS owner_record_counts_tenants_on_insert();
DROP FUNCTION IF EXISTS owner_record_counts_tenants_on_delete();
DROP FUNCTION IF EXISTS owner_record_counts_tenants_on_update();
DROP FUNCTION IF EXISTS owner_record_counts_move(UUID[], INT[], INT[]);
DROP FUNCTION IF EXISTS owner_record_counts_move_tenants(UUID[], INT[]);
DROP TABLE IF EXISTS owner_record_counts;
