-- The owner's kept month rows by month, holding the payment count beside the amount: the reports'
-- income per property and month (money::forEachPropertyMonthIncome) reads them from the index alone,
-- where the index this one replaces lacked the count and each row was read from the table too. The
-- home page's sums by month and property read the same leading columns as before.
CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_month ON property_month_income
    (owner_id, income_month, property_id, income_cents, income_count);
DROP INDEX IF EXISTS idx_property_month_income_owner;
