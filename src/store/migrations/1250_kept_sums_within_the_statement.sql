-- PostgreSQL noted a transaction's changes to the kept property months, owner expense months and
-- expense months by category in these tables and moved the sums at its commit; it now moves them
-- at the end of each statement, as SQLite's row triggers move them at once. The tables (always
-- empty here, kept so that both databases held the same tables) go. See src/kept/ for the kept
-- figures and how each is kept.
DROP TABLE IF EXISTS property_month_income_changes;
DROP TABLE IF EXISTS owner_month_expenses_changes;
DROP TABLE IF EXISTS owner_month_category_expenses_changes;
