-- The owner's bank lines booked as expenses, by date then id, holding every column the expense walk
-- (reports, accounting, tax) and the sums by month (home page) read: the walk reads its lines in its
-- order from the index alone, with no visit to each line's row and no sort; on the load test's
-- portfolio a tax year's walk took 16 ms in SQLite, most of it reading rows from the file. Replaces
-- the index of migration 500, which held the sums' columns only.
CREATE INDEX IF NOT EXISTS idx_transactions_expense_lines ON transactions
    (owner_id, txn_date, id, expense_property_id, expense_category, amount_cents, description, match_status)
    WHERE match_status = 'expense';
DROP INDEX IF EXISTS idx_transactions_expense_month;
