-- Each tenancy's payments are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h): the hand-written triggers they replace go.
DROP TRIGGER IF EXISTS tenancy_payments_match_add;
DROP TRIGGER IF EXISTS tenancy_payments_match_change;
DROP TRIGGER IF EXISTS tenancy_payments_match_take;
DROP TRIGGER IF EXISTS tenancy_payments_transaction_change;
DROP TRIGGER IF EXISTS tenancy_payments_transaction_take;
