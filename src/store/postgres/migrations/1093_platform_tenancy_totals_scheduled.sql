-- The operator dashboard's platform tenancy figures (properties, tenancies, tenancies in force, the
-- rent due over the next 30 days) were kept by triggers on every write of a property, tenancy or
-- rent schedule row of any account, noted per statement and applied at commit (migration 720).
-- They need not be exact to the second: a scheduled job now works them out every ten minutes
-- (claimed once across nodes) and writes them here with the time they were worked out, which the
-- dashboard shows. The triggers, their functions, the notes, the dated changes and the per-slot
-- rows go. See src/kept/ for the kept figures and how each is kept.
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_insert ON tenancies;
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_update ON tenancies;
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_delete ON tenancies;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_insert ON rent_schedule;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_update ON rent_schedule;
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_delete ON rent_schedule;
DROP TRIGGER IF EXISTS platform_tenancy_totals_property_insert ON properties;
DROP TRIGGER IF EXISTS platform_tenancy_totals_property_delete ON properties;
DROP TABLE IF EXISTS platform_tenancy_changes;
DROP TABLE IF EXISTS platform_tenancy_days;
DROP TABLE IF EXISTS platform_tenancy_totals;
DROP FUNCTION IF EXISTS platform_tenancy_apply();
DROP FUNCTION IF EXISTS platform_tenancy_tenancy_on_insert();
DROP FUNCTION IF EXISTS platform_tenancy_tenancy_on_delete();
DROP FUNCTION IF EXISTS platform_tenancy_tenancy_on_update();
DROP FUNCTION IF EXISTS platform_tenancy_rent_on_insert();
DROP FUNCTION IF EXISTS platform_tenancy_rent_on_delete();
DROP FUNCTION IF EXISTS platform_tenancy_rent_on_update();
DROP FUNCTION IF EXISTS platform_tenancy_property_on_insert();
DROP FUNCTION IF EXISTS platform_tenancy_property_on_delete();
DROP FUNCTION IF EXISTS platform_tenancy_note_tenancies(INT[], UUID[], UUID[], DATE[]);
DROP FUNCTION IF EXISTS platform_tenancy_note_schedules(UUID[], UUID[], UUID[], DATE[], BIGINT[]);
DROP FUNCTION IF EXISTS platform_tenancy_noted();

-- One row: the figures as worked out at as_of (for the New Zealand date of that moment). It holds
-- no account's data: no row policies.
CREATE TABLE IF NOT EXISTS platform_tenancy_totals (
    id             INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
    properties     BIGINT NOT NULL DEFAULT 0,
    tenancies      BIGINT NOT NULL DEFAULT 0,
    active         BIGINT NOT NULL DEFAULT 0,
    rent_due_cents BIGINT NOT NULL DEFAULT 0,
    as_of          TIMESTAMPTZ NOT NULL
);
