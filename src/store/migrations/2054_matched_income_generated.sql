-- A tenancy's payment totals and day rows and each property's months of matched income are kept by
-- triggers the build makes from their registry entries (src/kept/upkeep.h), each written line,
-- match and tenancy adding its share: the hand-written triggers they replace go, with the batch
-- table that set them aside. A tenancy's latest payment is read from its latest day row, and
-- whether a property month's property is the owner's own from properties: the columns that kept
-- them go. A row of no income is no row.
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_txn_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_insert;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_match_delete;
DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_update;
DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_delete;
DROP TRIGGER IF EXISTS tenancy_income_tenancy_owner;
DROP TRIGGER IF EXISTS property_month_income_day_add;
DROP TRIGGER IF EXISTS property_month_income_day_take;
DROP TRIGGER IF EXISTS property_month_income_day_change;
DROP TRIGGER IF EXISTS property_month_income_tenancy_move;
DROP TRIGGER IF EXISTS property_month_income_tenancy_delete;
DROP TRIGGER IF EXISTS property_month_income_own_add;
DROP TRIGGER IF EXISTS property_month_income_own_keys;
DROP TRIGGER IF EXISTS property_month_income_own_property_add;
DROP TRIGGER IF EXISTS property_month_income_own_property_take;
DROP TRIGGER IF EXISTS property_month_income_own_property_change;
-- The owner's months read the flag until the upkeep is made again after the migrations.
DROP TRIGGER IF EXISTS upkeep_owner_month_income_own_property_month_income_insert;
DROP TRIGGER IF EXISTS upkeep_owner_month_income_own_property_month_income_delete;
DROP TRIGGER IF EXISTS upkeep_owner_month_income_own_property_month_income_update;

DROP TABLE IF EXISTS kept_batch;

ALTER TABLE tenancy_payment_totals DROP COLUMN last_paid_date;
DROP INDEX IF EXISTS idx_property_month_income_owner_month;
ALTER TABLE property_month_income DROP COLUMN own;
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_month ON property_month_income
    (owner_id, income_month, property_id, income_cents, income_count);

DELETE FROM tenancy_payment_totals WHERE paid_cents = 0 AND received_cents = 0 AND received_count = 0;
DELETE FROM tenancy_day_income WHERE income_cents = 0 AND income_count = 0;
DELETE FROM property_month_income WHERE income_cents = 0 AND income_count = 0;

-- The keys the shares add to, by owner.
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_payment_totals_owner_tenancy ON tenancy_payment_totals
    (owner_id, tenancy_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenancy_day_income_owner_day ON tenancy_day_income
    (owner_id, tenancy_id, income_date);
