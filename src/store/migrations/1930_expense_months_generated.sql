-- The property months of costs and the owner's months by category are kept by triggers the build
-- makes from their registry entries (src/kept/upkeep.h): the hand-written triggers they replace go.
-- Whether a property month has income too is read with it from property_month_income: the flag and
-- the triggers that moved it go, with the index of the months without it.
DROP TRIGGER IF EXISTS property_month_expenses_entered_add;
DROP TRIGGER IF EXISTS property_month_expenses_entered_take;
DROP TRIGGER IF EXISTS property_month_expenses_entered_change;
DROP TRIGGER IF EXISTS property_month_expenses_bank_add;
DROP TRIGGER IF EXISTS property_month_expenses_bank_take;
DROP TRIGGER IF EXISTS property_month_expenses_bank_change;
DROP TRIGGER IF EXISTS property_month_expenses_property_change;
DROP TRIGGER IF EXISTS property_month_expenses_property_take;
DROP TRIGGER IF EXISTS property_month_expenses_income_of_new;
DROP TRIGGER IF EXISTS property_month_expenses_income_add;
DROP TRIGGER IF EXISTS property_month_expenses_income_take;
DROP TRIGGER IF EXISTS property_month_expenses_income_move;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_add;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_take;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_add;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_take;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_take;

DROP INDEX IF EXISTS idx_property_month_expenses_costs_only;
DROP INDEX IF EXISTS idx_property_month_expenses_owner_month;
ALTER TABLE property_month_expenses DROP COLUMN with_income;
-- The owner's rows of a period, read from the index alone.
CREATE INDEX idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count);
