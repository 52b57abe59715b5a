-- Per owner and month: its property months with costs (cost_rows) and how many of them have
-- income too (income_rows), for the profit and loss report's count of property months with costs
-- alone, which looked up every property month's income on each view (7,500 a tax year at 2,000
-- properties). Kept by the upkeep generated from its registry entry (src/kept/kept.cpp), made after
-- the numbered migrations; the property months already there are counted here.
CREATE TABLE IF NOT EXISTS owner_month_cost_rows (
    owner_id      UUID NOT NULL,
    expense_month TEXT NOT NULL,
    cost_rows     BIGINT NOT NULL DEFAULT 0,
    income_rows   BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month)
);

ALTER TABLE owner_month_cost_rows ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_month_cost_rows FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_month_cost_rows_owner ON owner_month_cost_rows;

CREATE POLICY owner_month_cost_rows_owner ON owner_month_cost_rows
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_month_cost_rows_admin ON owner_month_cost_rows;

CREATE POLICY owner_month_cost_rows_admin ON owner_month_cost_rows
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- Every account's rows are read and written past the owner policies (the migrating role is no
-- superuser: without the setting the fill reads no rows).
SELECT set_config('app.is_admin', 'true', true);

-- A property month with no line left: the triggers that kept the months before they were generated
-- left such rows in place, which every reader passed over (a count of none); the generated upkeep
-- takes them away, and the counts below count the rows.
DELETE FROM property_month_expenses WHERE expense_count = 0 AND expense_cents = 0;

INSERT INTO owner_month_cost_rows (owner_id, expense_month, cost_rows, income_rows)
SELECT o.owner_id, o.expense_month, COUNT(*), COUNT(pm.owner_id)
FROM property_month_expenses o
LEFT JOIN property_month_income pm
    ON pm.owner_id = o.owner_id AND pm.property_id = o.property_id AND pm.income_month = o.expense_month
GROUP BY o.owner_id, o.expense_month
ON CONFLICT (owner_id, expense_month) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);
