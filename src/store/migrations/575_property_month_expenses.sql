-- The owner's expense lines summed by property and by the month of their date, kept from their
-- changes as owner_month_expenses keeps them by month alone, so that the reports and the accounting
-- page read a row per property and month instead of every line of their year (6,000 lines a year
-- on a 100,000-line ledger). A line counts as there: a hand-entered expense at its amount and a bank
-- line booked as an expense with a category at the size of its amount, each only while its property
-- is one of its own owner's, in the month of the first seven characters of its date ("YYYY-MM").
-- Completed maintenance jobs are read where they are kept.
--
-- Each row holds the amount and the number of lines; a row whose count and amount reach 0 goes.
-- A line that comes adds, one that goes takes away, one that changes does both; a property that
-- changes owner moves its lines from the old owner's rows to the new one's, and a property that
-- goes takes its lines away before its hand-entered expenses go with it.

CREATE TABLE IF NOT EXISTS property_month_expenses (
    owner_id      TEXT NOT NULL,
    property_id   TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    expense_cents INTEGER NOT NULL DEFAULT 0,
    expense_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, property_id, expense_month)
);
-- The owner's rows of a period, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count);

-- PostgreSQL notes each change of the sums with its property (the notes stay empty here).
ALTER TABLE owner_month_expenses_changes ADD COLUMN property_id TEXT;

-- The lines already there.
INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
SELECT x.owner_id, x.property_id, x.month, SUM(x.cents), COUNT(*) FROM (
    SELECT e.owner_id, e.property_id, substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
        JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, t.expense_property_id, substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.property_id, x.month;

-- Hand-entered expenses.
CREATE TRIGGER IF NOT EXISTS property_month_expenses_entered_add
AFTER INSERT ON expenses
BEGIN
    INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, NEW.property_id, substr(NEW.expense_date, 1, 7), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_entered_take
AFTER DELETE ON expenses
BEGIN
    UPDATE property_month_expenses SET expense_cents = expense_cents - OLD.amount_cents, expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id
        AND expense_month = substr(OLD.expense_date, 1, 7) AND expense_count <= 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_entered_change
AFTER UPDATE OF owner_id, property_id, expense_date, amount_cents ON expenses
BEGIN
    UPDATE property_month_expenses SET expense_cents = expense_cents - OLD.amount_cents, expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, NEW.property_id, substr(NEW.expense_date, 1, 7), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.property_id
        AND expense_month = substr(OLD.expense_date, 1, 7) AND expense_count <= 0 AND expense_cents = 0;
END;

-- Bank lines: only a line booked as an expense with a category runs the triggers.
CREATE TRIGGER IF NOT EXISTS property_month_expenses_bank_add
AFTER INSERT ON transactions
WHEN NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
BEGIN
    INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, NEW.expense_property_id, substr(NEW.txn_date, 1, 7), ABS(NEW.amount_cents), 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_bank_take
AFTER DELETE ON transactions
WHEN OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
BEGIN
    UPDATE property_month_expenses SET expense_cents = expense_cents - ABS(OLD.amount_cents), expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND property_id = OLD.expense_property_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id);
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.expense_property_id
        AND expense_month = substr(OLD.txn_date, 1, 7) AND expense_count <= 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS property_month_expenses_bank_change
AFTER UPDATE OF owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id ON transactions
WHEN (OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> '')
  OR (NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> '')
BEGIN
    UPDATE property_month_expenses SET expense_cents = expense_cents - ABS(OLD.amount_cents), expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND property_id = OLD.expense_property_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, NEW.expense_property_id, substr(NEW.txn_date, 1, 7), ABS(NEW.amount_cents), 1
        WHERE NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.expense_property_id
        AND expense_month = substr(OLD.txn_date, 1, 7) AND expense_count <= 0 AND expense_cents = 0;
END;

-- A property that changes owner (or id): its rows of the old owner go, and its lines of the new
-- owner are summed into theirs.
CREATE TRIGGER IF NOT EXISTS property_month_expenses_property_change
AFTER UPDATE OF id, owner_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.id;
    INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, NEW.id, y.month, SUM(y.cents), COUNT(*) FROM (
            SELECT substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
                WHERE e.property_id = NEW.id AND e.owner_id = NEW.owner_id
            UNION ALL
            SELECT substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
                WHERE t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id AND t.match_status = 'expense'
                AND COALESCE(t.expense_category, '') <> '') y
        WHERE true GROUP BY y.month
    ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
END;

-- A property that goes takes its rows with it.
CREATE TRIGGER IF NOT EXISTS property_month_expenses_property_take
BEFORE DELETE ON properties
BEGIN
    DELETE FROM property_month_expenses WHERE owner_id = OLD.owner_id AND property_id = OLD.id;
END;
