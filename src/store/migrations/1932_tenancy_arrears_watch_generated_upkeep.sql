-- The kept arrears rows (tenancy_arrears_watch) are kept by the upkeep generated from their registry
-- entry (src/kept/kept.cpp), made after the numbered migrations: each written tenancy or payment
-- total works its tenancy's row again, each rent row its property's rows, which leaves the rows
-- without kept arrears until the arrears job works them again. The triggers that kept them by hand,
-- and the one that cleared their kept arrears on a change, go. So does the count of schedule
-- changes the job compared: it now reads a row and writes its figure in one scope.
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_tenancy_delete;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_rent_delete;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_insert;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_update;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_paid_delete;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_kept_clear;

ALTER TABLE tenancy_arrears_watch DROP COLUMN schedule_version;
