-- The property months of costs and the owner's months by category are kept by triggers the build
-- makes from their registry entries (src/kept/upkeep.h): the hand-written triggers and functions
-- they replace go. Whether a property month has income too is read with it from
-- property_month_income: the flag and the triggers that moved it go, with the index of the months
-- without it.
DROP FUNCTION IF EXISTS expense_lines_on_entered() CASCADE;
DROP FUNCTION IF EXISTS expense_lines_on_bank() CASCADE;
DROP FUNCTION IF EXISTS expense_lines_on_property() CASCADE;
DROP FUNCTION IF EXISTS expense_lines_move(UUID[], UUID[], TEXT[], TEXT[], BOOLEAN[], BIGINT[], BIGINT[]);
DROP FUNCTION IF EXISTS property_month_expenses_income_of_new() CASCADE;
DROP FUNCTION IF EXISTS property_month_expenses_income_flag() CASCADE;

DROP INDEX IF EXISTS idx_property_month_expenses_costs_only;
DROP INDEX IF EXISTS idx_property_month_expenses_owner_month;
ALTER TABLE property_month_expenses DROP COLUMN IF EXISTS with_income;
-- The owner's rows of a period, read from the index alone.
CREATE INDEX idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count);
