-- The rent awaiting a statement is kept by triggers the build makes from its registry entry
-- (src/kept/upkeep.h): the hand-written triggers they replace go.
DROP TRIGGER IF EXISTS rent_awaiting_txn_add;
DROP TRIGGER IF EXISTS rent_awaiting_txn_before;
DROP TRIGGER IF EXISTS rent_awaiting_txn_after;
DROP TRIGGER IF EXISTS rent_awaiting_txn_take;
DROP TRIGGER IF EXISTS rent_awaiting_match_add;
DROP TRIGGER IF EXISTS rent_awaiting_match_before;
DROP TRIGGER IF EXISTS rent_awaiting_match_after;
DROP TRIGGER IF EXISTS rent_awaiting_match_take;
DROP TRIGGER IF EXISTS rent_awaiting_tenancy_add;
DROP TRIGGER IF EXISTS rent_awaiting_tenancy_before;
DROP TRIGGER IF EXISTS rent_awaiting_tenancy_after;
DROP TRIGGER IF EXISTS rent_awaiting_tenancy_take;
DROP TRIGGER IF EXISTS rent_awaiting_property_add;
DROP TRIGGER IF EXISTS rent_awaiting_property_before;
DROP TRIGGER IF EXISTS rent_awaiting_property_after;
DROP TRIGGER IF EXISTS rent_awaiting_property_take;
