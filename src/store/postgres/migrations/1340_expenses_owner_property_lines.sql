-- The owner's hand-entered expenses by property, then date and id, holding every column the expense
-- walk reads: the walk of a page's properties (the profit and loss cards) reads each property's
-- lines of the period from the index alone. With only the index by property and the one by the
-- owner's date, SQLite's choice followed its statistics: with those of before the lines entered
-- through the form, or once they sat on one property (as many lines per property as per owner), it
-- read the owner's every line of the period for each property of the page (3.4-3.7 ms instead of
-- 0.5 for the page on a 500-property portfolio after 400 expenses). With the owner and the property
-- both equal here, this index is its plan whatever the statistics.
CREATE INDEX IF NOT EXISTS idx_expenses_owner_property_lines
    ON expenses (owner_id, property_id, expense_date, id, category, amount_cents, description);
