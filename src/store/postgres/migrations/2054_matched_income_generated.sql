-- A tenancy's payment totals and day rows and each property's months of matched income are kept by
-- triggers the build makes from their registry entries (src/kept/upkeep.h), each written line,
-- match and tenancy adding its share: the hand-written triggers and functions they replace go, with
-- the batch table that set them aside. A tenancy's latest payment is read from its latest day row,
-- and whether a property month's property is the owner's own from properties: the columns that
-- kept them go. A row of no income is no row.
DROP FUNCTION IF EXISTS tenancy_income_on_transaction() CASCADE;
DROP FUNCTION IF EXISTS tenancy_income_on_match() CASCADE;
DROP FUNCTION IF EXISTS tenancy_payment_totals_on_tenancy() CASCADE;
DROP FUNCTION IF EXISTS tenancy_payment_totals_on_tenancies_removed() CASCADE;
DROP FUNCTION IF EXISTS property_month_income_own_row() CASCADE;
DROP FUNCTION IF EXISTS property_month_income_own_property() CASCADE;
DROP FUNCTION IF EXISTS tenancy_income_add(uuid, uuid, date, bigint, bigint);
DROP FUNCTION IF EXISTS tenancy_payment_totals_refresh(uuid);
DROP FUNCTION IF EXISTS property_month_income_recompute(uuid);
DROP FUNCTION IF EXISTS kept_batch_covers(uuid, uuid);
-- The owner's months read the flag until the upkeep is made again after the migrations.
DROP FUNCTION IF EXISTS upkeep_owner_month_income_own_property_month_income() CASCADE;

DROP TABLE IF EXISTS kept_batch;

ALTER TABLE tenancy_payment_totals DROP COLUMN IF EXISTS last_paid_date;
DROP INDEX IF EXISTS idx_property_month_income_owner_month;
ALTER TABLE property_month_income DROP COLUMN IF EXISTS own;
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_month ON property_month_income
    (owner_id, income_month, property_id, income_cents, income_count);

-- Every owner's rows, past the owner policies.
SELECT set_config('app.is_admin', 'true', true);
DELETE FROM tenancy_payment_totals WHERE paid_cents = 0 AND received_cents = 0 AND received_count = 0;
DELETE FROM tenancy_day_income WHERE income_cents = 0 AND income_count = 0;
DELETE FROM property_month_income WHERE income_cents = 0 AND income_count = 0;
SELECT set_config('app.is_admin', 'false', true);

-- The keys the shares add to, by owner.
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_payment_totals_owner_tenancy ON tenancy_payment_totals
    (owner_id, tenancy_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_day_income_owner_day ON tenancy_day_income
    (owner_id, tenancy_id, income_date);
