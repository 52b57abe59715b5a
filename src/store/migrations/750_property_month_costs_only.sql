-- The owner's property months with costs and no income, alone: the reports count them (they make
-- the rows of costs alone) from these few instead of every property month of costs of the period.
CREATE INDEX IF NOT EXISTS idx_property_month_expenses_costs_only ON property_month_expenses (owner_id, expense_month, property_id,
    expense_count, with_income)
    WHERE NOT with_income AND expense_count > 0;
