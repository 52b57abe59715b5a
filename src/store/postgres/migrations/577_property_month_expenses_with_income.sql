-- Whether each kept property month of costs has kept income too (a property_month_income row of the
-- same owner, property and month), so that the reports count the property months with costs alone
-- from the index of the cost rows instead of looking each one up among the month income rows
-- (2,455 look-ups for a year of the bench portfolio). Set when a cost row comes (at commit, with the
-- owner's other sums), and moved when an income row comes, goes or changes its property, owner or
-- month. Both rows are of one owner, so the owner's scope that writes the one reaches the other.

ALTER TABLE property_month_expenses ADD COLUMN IF NOT EXISTS with_income BOOLEAN NOT NULL DEFAULT FALSE;

SELECT set_config('app.is_admin', 'true', true);

UPDATE property_month_expenses o SET with_income = EXISTS (SELECT 1 FROM property_month_income pm
    WHERE pm.owner_id = o.owner_id AND pm.property_id = o.property_id AND pm.income_month = o.expense_month);

SELECT set_config('app.is_admin', 'false', true);

-- The owner's rows of a period, the flag with them, read from the index alone.
DROP INDEX IF EXISTS idx_property_month_expenses_owner_month;
CREATE INDEX idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count, with_income);

-- A cost row that comes (an upsert that finds its row keeps the row's flag).
CREATE OR REPLACE FUNCTION property_month_expenses_income_of_new() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.with_income := EXISTS (SELECT 1 FROM property_month_income pm
        WHERE pm.owner_id = NEW.owner_id AND pm.property_id = NEW.property_id AND pm.income_month = NEW.expense_month);
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS property_month_expenses_income_of_new ON property_month_expenses;

CREATE TRIGGER property_month_expenses_income_of_new
BEFORE INSERT ON property_month_expenses
FOR EACH ROW EXECUTE FUNCTION property_month_expenses_income_of_new();

-- An income row that comes, goes or moves.
CREATE OR REPLACE FUNCTION property_month_expenses_income_flag() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        UPDATE property_month_expenses SET with_income = FALSE
            WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id AND expense_month = OLD.income_month
            AND with_income;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        UPDATE property_month_expenses SET with_income = TRUE
            WHERE owner_id = NEW.owner_id AND property_id = NEW.property_id AND expense_month = NEW.income_month
            AND NOT with_income;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS property_month_expenses_income_flag ON property_month_income;

CREATE TRIGGER property_month_expenses_income_flag
AFTER INSERT OR DELETE OR UPDATE OF property_id, owner_id, income_month ON property_month_income
FOR EACH ROW EXECUTE FUNCTION property_month_expenses_income_flag();
