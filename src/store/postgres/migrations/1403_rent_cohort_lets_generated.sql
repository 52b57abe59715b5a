-- Each property's lets are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h): the hand-written triggers and functions they replace go.
DROP FUNCTION IF EXISTS rent_cohort_lets_on_property_row() CASCADE;
DROP FUNCTION IF EXISTS rent_cohort_lets_on_property() CASCADE;
DROP FUNCTION IF EXISTS rent_cohort_lets_refresh(uuid);
