-- The owner's kept month rows by property then month, holding the amount and the payment count:
-- a period's income per property (money::forEachPropertyIncome) and its rows per property and month
-- in address order (money::forEachPropertyMonthIncome) walk the owner's properties by address and
-- read each one's months of the period from this index alone, with no sort of the period's rows and,
-- for one page of them, no read of the rows before it beyond the index.
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_property ON property_month_income
    (owner_id, property_id, income_month, income_cents, income_count);
