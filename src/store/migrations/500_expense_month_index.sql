-- The owner's bank lines booked as expenses, by date, holding what their sums by month read (the
-- property, the category and the amount), so the sums come from the index without a visit to each row.
CREATE INDEX IF NOT EXISTS idx_transactions_expense_month ON transactions
    (owner_id, txn_date, expense_property_id, expense_category, amount_cents, match_status)
    WHERE match_status = 'expense';
