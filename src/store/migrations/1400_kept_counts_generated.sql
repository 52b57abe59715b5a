-- The owner's record counts, bank line counts and trust balances are kept by triggers the build
-- makes from their registry entries (src/kept/upkeep.h, created after the numbered migrations):
-- the hand-written triggers they replace go.
DROP TRIGGER IF EXISTS owner_record_counts_property_insert;
DROP TRIGGER IF EXISTS owner_record_counts_property_delete;
DROP TRIGGER IF EXISTS owner_record_counts_property_update;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_insert;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_delete;
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_update;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_insert;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_delete;
DROP TRIGGER IF EXISTS owner_record_counts_tenant_update;
DROP TRIGGER IF EXISTS owner_transaction_counts_insert;
DROP TRIGGER IF EXISTS owner_transaction_counts_delete;
DROP TRIGGER IF EXISTS owner_transaction_counts_update;
DROP TRIGGER IF EXISTS owner_transaction_line_counts_insert;
DROP TRIGGER IF EXISTS owner_transaction_line_counts_delete;
DROP TRIGGER IF EXISTS owner_transaction_line_counts_update;
DROP TRIGGER IF EXISTS trust_balances_add;
DROP TRIGGER IF EXISTS trust_balances_take;
DROP TRIGGER IF EXISTS trust_balances_change;
