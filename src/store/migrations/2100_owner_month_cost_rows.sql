-- Per owner and month: its property months with costs (cost_rows) and how many of them have
-- income too (income_rows), for the profit and loss report's count of property months with costs
-- alone, which looked up every property month's income on each view (7,500 a tax year at 2,000
-- properties). Kept by the upkeep generated from its registry entry (src/kept/kept.cpp), made after
-- the numbered migrations; the property months already there are counted here.
CREATE TABLE IF NOT EXISTS owner_month_cost_rows (
    owner_id      TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    cost_rows     INTEGER NOT NULL DEFAULT 0,
    income_rows   INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month)
);

-- A property month with no line left: the triggers that kept the months before they were generated
-- left such rows in place, which every reader passed over (a count of none); the generated upkeep
-- takes them away, and the counts below count the rows.
DELETE FROM property_month_expenses WHERE expense_count = 0 AND expense_cents = 0;

INSERT INTO owner_month_cost_rows (owner_id, expense_month, cost_rows, income_rows)
SELECT o.owner_id, o.expense_month, COUNT(*), COUNT(pm.owner_id)
FROM property_month_expenses o
LEFT JOIN property_month_income pm
    ON pm.owner_id = o.owner_id AND pm.property_id = o.property_id AND pm.income_month = o.expense_month
GROUP BY o.owner_id, o.expense_month;
