-- Each property's lets are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h): the hand-written triggers they replace go.
DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_add;
DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_change;
DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_take;
DROP TRIGGER IF EXISTS rent_cohort_lets_property_add;
DROP TRIGGER IF EXISTS rent_cohort_lets_property_change;
DROP TRIGGER IF EXISTS rent_cohort_lets_property_take;
DROP TRIGGER IF EXISTS rent_cohort_lets_rent_add;
DROP TRIGGER IF EXISTS rent_cohort_lets_rent_change;
DROP TRIGGER IF EXISTS rent_cohort_lets_rent_take;
