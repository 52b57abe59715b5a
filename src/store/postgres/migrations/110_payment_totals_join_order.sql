-- The payment totals' triggers of SQLite read their joins in a fixed order; the PostgreSQL
-- triggers are planned from the tables' statistics and stay as they are.

SELECT 1;
