-- The kept arrears rows (tenancy_arrears_watch) are kept by the upkeep generated from their registry
-- entry (src/kept/kept.cpp), made after the numbered migrations: each written tenancy or payment
-- total works its tenancy's row again, each rent row its property's rows, which leaves the rows
-- without kept arrears until the arrears job works them again. The triggers and functions that kept
-- them by hand, and the one that cleared their kept arrears on a change, go. So does the count of
-- schedule changes the job compared: it now reads a row and writes its figure in one scope, the row
-- locked.
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy ON tenancies;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent ON rent_schedule;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid ON tenancy_payment_totals;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_kept_clear ON tenancy_arrears_watch;
DROP FUNCTION IF EXISTS tenancy_arrears_watch_on_tenancy();
DROP FUNCTION IF EXISTS tenancy_arrears_watch_on_rent();
DROP FUNCTION IF EXISTS tenancy_arrears_watch_on_paid();
DROP FUNCTION IF EXISTS tenancy_arrears_watch_kept_clear();
DROP FUNCTION IF EXISTS tenancy_arrears_watch_refresh_property;
DROP FUNCTION IF EXISTS tenancy_arrears_watch_refresh;

ALTER TABLE tenancy_arrears_watch DROP COLUMN IF EXISTS schedule_version;
