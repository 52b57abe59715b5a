-- The owner's bank lines booked as expenses by property, then date and id, holding every column the
-- expense walk reads: the walk of a page's properties (the profit and loss cards) reads each
-- property's lines of the period from the index alone, instead of the owner's every line of the
-- period (9,000 a tax year on a 2,000-property portfolio) with each looked for among the page's.
CREATE INDEX IF NOT EXISTS idx_transactions_expense_property_lines ON transactions
    (owner_id, expense_property_id, txn_date, id, expense_category, amount_cents, description, match_status)
    WHERE match_status = 'expense';
