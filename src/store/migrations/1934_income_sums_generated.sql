-- The owner's own months, the twelve-month figures of each property and of the owner, and each
-- tenancy's income since its start are kept by triggers the build makes from their registry
-- entries (src/kept/upkeep.h), summed from the kept month and day rows: the hand-written triggers
-- they replace go, and so does the batch's flag for working the year figures itself. A tenancy's
-- row of no income since its start is no row.
DROP TRIGGER IF EXISTS owner_month_income_own_add;
DROP TRIGGER IF EXISTS owner_month_income_own_take;
DROP TRIGGER IF EXISTS owner_month_income_own_change;
DROP TRIGGER IF EXISTS property_year_income_add;
DROP TRIGGER IF EXISTS property_year_income_take;
DROP TRIGGER IF EXISTS property_year_income_change;
DROP TRIGGER IF EXISTS owner_year_income_add;
DROP TRIGGER IF EXISTS owner_year_income_take;
DROP TRIGGER IF EXISTS owner_year_income_change;
DROP TRIGGER IF EXISTS owner_year_income_property_add;
DROP TRIGGER IF EXISTS owner_year_income_property_take;
DROP TRIGGER IF EXISTS owner_year_income_property_change;
DROP TRIGGER IF EXISTS tenancy_income_since_start_day_add;
DROP TRIGGER IF EXISTS tenancy_income_since_start_day_take;
DROP TRIGGER IF EXISTS tenancy_income_since_start_day_change;
DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_add;
DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_take;
DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_change;

ALTER TABLE kept_batch DROP COLUMN keeps_years;

DELETE FROM tenancy_income_since_start WHERE income_cents = 0;
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_income_since_start_owner ON tenancy_income_since_start
    (owner_id, tenancy_id);
