-- The mark that an owner's reconciliation report must be worked again is left by triggers the build
-- makes from its registry entry (src/kept/upkeep.h): the hand-written triggers and functions they
-- replace go.
DROP FUNCTION IF EXISTS owner_reconciliation_on_added() CASCADE;
DROP FUNCTION IF EXISTS owner_reconciliation_on_removed() CASCADE;
DROP FUNCTION IF EXISTS owner_reconciliation_on_changed() CASCADE;
DROP FUNCTION IF EXISTS owner_reconciliation_on_row_changed() CASCADE;
DROP FUNCTION IF EXISTS owner_reconciliation_mark(UUID[]);
