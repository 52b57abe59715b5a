-- Each tenancy's payments are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h): the hand-written triggers and functions they replace go.
DROP FUNCTION IF EXISTS tenancy_payments_on_match() CASCADE;
DROP FUNCTION IF EXISTS tenancy_payments_on_transaction() CASCADE;
