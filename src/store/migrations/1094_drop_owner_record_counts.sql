-- owner_record_counts (an owner's number of properties, tenancies and tenants) was kept by triggers
-- on every write of the three tables. Each count is now worked out on read from the owner's index
-- of its table (src/money/record_counts.h): under a millisecond each at 2,000 properties and 20,000
-- tenancies and tenants. The table and its triggers go (see src/kept/ for the figures still kept).
DROP TRIGGER IF EXISTS owner_record_counts_property_insert;
DROP TRIGGER IF EXISTS owner_record_counts_property_delete;
DROP TRIGGER IF EXISTS owner_record_counts_property_update;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_insert;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_delete;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_update;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_insert;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_delete;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_update;
DROP TABLE IF EXISTS owner_record_counts;
