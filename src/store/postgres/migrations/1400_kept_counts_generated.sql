-- The owner's record counts, bank line counts and trust balances are kept by triggers the build
-- makes from their registry entries (src/kept/upkeep.h, created after the numbered migrations):
-- the hand-written triggers and functions they replace go.
DROP FUNCTION IF EXISTS owner_record_counts_on_insert() CASCADE;
DROP FUNCTION IF EXISTS owner_record_counts_on_delete() CASCADE;
DROP FUNCTION IF EXISTS owner_record_counts_on_update() CASCADE;
DROP FUNCTION IF EXISTS owner_record_counts_move(TEXT, UUID[], INT[]);
DROP FUNCTION IF EXISTS owner_transaction_counts_on_insert() CASCADE;
DROP FUNCTION IF EXISTS owner_transaction_counts_on_delete() CASCADE;
DROP FUNCTION IF EXISTS owner_transaction_counts_on_update() CASCADE;
DROP FUNCTION IF EXISTS trust_balances_apply() CASCADE;
