-- The mark that an owner's reconciliation report must be worked again is left by triggers the build
-- makes from its registry entry (src/kept/upkeep.h): the hand-written triggers they replace go.
DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_add;
DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_take;
DROP TRIGGER IF EXISTS owner_reconciliation_property_add;
DROP TRIGGER IF EXISTS owner_reconciliation_property_take;
DROP TRIGGER IF EXISTS owner_reconciliation_rent_add;
DROP TRIGGER IF EXISTS owner_reconciliation_rent_take;
DROP TRIGGER IF EXISTS owner_reconciliation_paid_add;
DROP TRIGGER IF EXISTS owner_reconciliation_paid_take;
DROP TRIGGER IF EXISTS owner_reconciliation_since_start_add;
DROP TRIGGER IF EXISTS owner_reconciliation_since_start_take;
DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_change;
DROP TRIGGER IF EXISTS owner_reconciliation_property_change;
DROP TRIGGER IF EXISTS owner_reconciliation_rent_change;
DROP TRIGGER IF EXISTS owner_reconciliation_paid_change;
DROP TRIGGER IF EXISTS owner_reconciliation_since_start_change;
DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_tenant;
DROP TRIGGER IF EXISTS owner_reconciliation_tenant_take;
DROP TRIGGER IF EXISTS owner_reconciliation_tenant_change;
DROP TRIGGER IF EXISTS owner_reconciliation_listed_add;
DROP TRIGGER IF EXISTS owner_reconciliation_listed_take;
DROP TRIGGER IF EXISTS owner_reconciliation_listed_change;
