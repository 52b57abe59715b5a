-- Whether each kept property month of costs has kept income too (a property_month_income row of the
-- same owner, property and month), so that the reports count the property months with costs alone
-- from the index of the cost rows instead of looking each one up among the month income rows
-- (2,455 look-ups for a year of the bench portfolio). Set when a cost row comes, and moved when an
-- income row comes, goes or changes its property, owner or month.

ALTER TABLE property_month_expenses ADD COLUMN with_income INTEGER NOT NULL DEFAULT 0;

UPDATE property_month_expenses SET with_income = EXISTS (SELECT 1 FROM property_month_income pm
    WHERE pm.owner_id = property_month_expenses.owner_id AND pm.property_id = property_month_expenses.property_id
    AND pm.income_month = property_month_expenses.expense_month);

-- The owner's rows of a period, the flag with them, read from the index alone.
DROP INDEX IF EXISTS idx_property_month_expenses_owner_month;
CREATE INDEX idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count, with_income);

-- A cost row that comes (an upsert that finds its row updates it and keeps its flag).
CREATE TRIGGER IF NOT EXISTS property_month_expenses_income_of_new
AFTER INSERT ON property_month_expenses
BEGIN
    UPDATE property_month_expenses SET with_income = EXISTS (SELECT 1 FROM property_month_income pm
        WHERE pm.owner_id = NEW.owner_id AND pm.property_id = NEW.property_id AND pm.income_month = NEW.expense_month)
        WHERE owner_id = NEW.owner_id AND property_id = NEW.property_id AND expense_month = NEW.expense_month;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_income_add
AFTER INSERT ON property_month_income
BEGIN
    UPDATE property_month_expenses SET with_income = 1
        WHERE owner_id = NEW.owner_id AND property_id = NEW.property_id AND expense_month = NEW.income_month;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_income_take
AFTER DELETE ON property_month_income
BEGIN
    UPDATE property_month_expenses SET with_income = 0
        WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id AND expense_month = OLD.income_month;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_income_move
AFTER UPDATE OF property_id, owner_id, income_month ON property_month_income
BEGIN
    UPDATE property_month_expenses SET with_income = 0
        WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id AND expense_month = OLD.income_month;
    UPDATE property_month_expenses SET with_income = 1
        WHERE owner_id = NEW.owner_id AND property_id = NEW.property_id AND expense_month = NEW.income_month;
END;
