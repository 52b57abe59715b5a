-- The rent cohorts' days are kept by triggers the build makes from their registry entry
-- (src/kept/upkeep.h), which follow an update of a let too: the hand-written triggers they
-- replace go.
DROP TRIGGER IF EXISTS rent_cohort_days_let_add;
DROP TRIGGER IF EXISTS rent_cohort_days_let_take;
