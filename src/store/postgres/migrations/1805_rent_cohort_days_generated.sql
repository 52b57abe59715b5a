-- The rent cohorts' days are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h), which follow an update of a let too: the hand-written trigger and function
-- they replace go.
DROP FUNCTION IF EXISTS rent_cohort_days_on_let() CASCADE;
