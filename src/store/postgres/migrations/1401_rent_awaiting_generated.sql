-- The rent awaiting a statement is kept by triggers the build makes from its registry entry
-- (src/kept/upkeep.h): the hand-written triggers and functions they replace go.
DROP FUNCTION IF EXISTS rent_awaiting_on_match() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_on_matches_added() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_on_property() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_on_tenancy() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_on_transaction() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_on_transactions_added() CASCADE;
DROP FUNCTION IF EXISTS rent_awaiting_move(o uuid, lc uuid, n bigint, cents bigint);
