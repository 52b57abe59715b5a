-- The owner's own months, the twelve-month figures of each property and of the owner, and each
-- tenancy's income since its start are kept by triggers the build makes from their registry
-- entries (src/kept/upkeep.h), summed from the kept month and day rows: the hand-written triggers
-- and functions they replace go, and so does the batch's flag for working the year figures itself.
-- A tenancy's row of no income since its start is no row.
DROP FUNCTION IF EXISTS property_month_income_sums() CASCADE;
DROP FUNCTION IF EXISTS property_month_income_move(uuid[], uuid[], text[], bigint[], bigint[], boolean[], bigint[]);
DROP FUNCTION IF EXISTS owner_year_income_on_rows() CASCADE;
DROP FUNCTION IF EXISTS owner_year_income_on_property() CASCADE;
DROP FUNCTION IF EXISTS owner_year_income_move(uuid[], uuid[], text[], bigint[], bigint[], boolean);
DROP FUNCTION IF EXISTS tenancy_income_since_start_on_tenancy() CASCADE;
DROP FUNCTION IF EXISTS tenancy_income_since_start_on_day() CASCADE;
DROP FUNCTION IF EXISTS tenancy_income_since_start_refresh(uuid);

ALTER TABLE kept_batch DROP COLUMN IF EXISTS keeps_years;

-- Every owner's rows, past the owner policies.
SELECT set_config('app.is_admin', 'true', true);
DELETE FROM tenancy_income_since_start WHERE income_cents = 0;
SELECT set_config('app.is_admin', 'false', true);
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_income_since_start_owner ON tenancy_income_since_start
    (owner_id, tenancy_id);
