-- The operator dashboard's platform tenancy figures (properties, tenancies, tenancies in force, the
-- rent due over the next 30 days) were kept by triggers on every write of a property, tenancy or
-- rent schedule row of any account (migration 720). They need not be exact to the second: a
-- scheduled job now works them out every ten minutes (claimed once across nodes) and writes them
-- here with the time they were worked out, which the dashboard shows. The triggers, the dated
-- changes and the per-slot rows go. See src/kept/ for the kept figures and how each is kept.
DROP TRIGGER IF EXISTS platform_tenancy_totals_property_add;
DROP TRIGGER IF EXISTS platform_tenancy_totals_property_take;
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_add;
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_take;
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_change;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_add;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_take;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_change;
DROP TABLE IF EXISTS platform_tenancy_changes;
DROP TABLE IF EXISTS platform_tenancy_days;
DROP TABLE IF EXISTS platform_tenancy_totals;

-- One row: the figures as worked out at as_of (for the New Zealand date of that moment).
CREATE TABLE IF NOT EXISTS platform_tenancy_totals (
    id             INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
    properties     INTEGER NOT NULL DEFAULT 0,
    tenancies      INTEGER NOT NULL DEFAULT 0,
    active         INTEGER NOT NULL DEFAULT 0,
    rent_due_cents INTEGER NOT NULL DEFAULT 0,
    as_of          TEXT NOT NULL
);
