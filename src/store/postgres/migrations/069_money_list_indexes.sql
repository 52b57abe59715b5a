-- The money pages read one owner's rows in their own order: the expense list a page at a time,
-- newest first from a cursor; its summary by category from the index alone (the amounts are in
-- it); and the tax year's mileage expenses of the ledger for the mileage page.
CREATE INDEX IF NOT EXISTS idx_expenses_owner_date ON expenses (owner_id, expense_date DESC, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_expenses_owner_category ON expenses (owner_id, category, expense_date, amount_cents);
CREATE INDEX IF NOT EXISTS idx_transactions_mileage ON transactions (owner_id, txn_date, amount_cents)
    WHERE expense_category = 'vehicle_mileage';
