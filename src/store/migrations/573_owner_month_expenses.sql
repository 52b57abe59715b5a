-- The owner's expense lines summed by the month of their date, kept from their changes so that the
-- home page's chart reads a row per month instead of every line of its twelve months (3,400 lines
-- on a 100,000-line ledger, each joined to its property). A line counts as the expense reports count
-- it: a hand-entered expense at its amount, and a bank line booked as an expense with a category at
-- the size of its amount, each only while its property is one of its own owner's (a line naming
-- another owner's property, or a property gone, counts nowhere). The month is the first seven
-- characters of the line's date ("YYYY-MM"). Completed maintenance jobs count on their local day in
-- the owner's zone and are read where they are kept.
--
-- Each row holds the amount and the number of lines; a row whose count and amount reach 0 goes.
-- A line that comes adds, one that goes takes away, one that changes does both; a property that
-- changes owner moves its lines from the old owner's months to the new one's, and a property that
-- goes takes its lines away before its hand-entered expenses go with it.

CREATE TABLE IF NOT EXISTS owner_month_expenses (
    owner_id      TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    expense_cents INTEGER NOT NULL DEFAULT 0,
    expense_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month)
);

-- The lines already there.
INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
SELECT x.owner_id, x.month, SUM(x.cents), COUNT(*) FROM (
    SELECT e.owner_id, substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
        JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month;

-- Hand-entered expenses.
CREATE TRIGGER IF NOT EXISTS owner_month_expenses_entered_add
AFTER INSERT ON expenses
BEGIN
    INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, expense_month) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_expenses_entered_take
AFTER DELETE ON expenses
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - OLD.amount_cents, expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND expense_count <= 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_expenses_entered_change
AFTER UPDATE OF owner_id, property_id, expense_date, amount_cents ON expenses
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - OLD.amount_cents, expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, expense_month) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7)
        AND expense_count <= 0 AND expense_cents = 0;
END;

-- Bank lines: only a line booked as an expense with a category runs the triggers.
CREATE TRIGGER IF NOT EXISTS owner_month_expenses_bank_add
AFTER INSERT ON transactions
WHEN NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
BEGIN
    INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), ABS(NEW.amount_cents), 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, expense_month) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_expenses_bank_take
AFTER DELETE ON transactions
WHEN OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - ABS(OLD.amount_cents), expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id);
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND expense_count <= 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_expenses_bank_change
AFTER UPDATE OF owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id ON transactions
WHEN (OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> '')
  OR (NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> '')
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - ABS(OLD.amount_cents), expense_count = expense_count - 1
        WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), ABS(NEW.amount_cents), 1
        WHERE NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, expense_month) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7)
        AND expense_count <= 0 AND expense_cents = 0;
END;

-- A property that changes owner (or id): its lines of the old owner leave that owner's months and
-- its lines of the new owner join theirs.
CREATE TRIGGER IF NOT EXISTS owner_month_expenses_property_change
AFTER UPDATE OF id, owner_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - x.cents, expense_count = expense_count - x.n
    FROM (SELECT y.month, SUM(y.cents) AS cents, COUNT(*) AS n FROM (
            SELECT substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
                WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
            UNION ALL
            SELECT substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
                WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
                AND COALESCE(t.expense_category, '') <> '') y
          GROUP BY y.month) x
    WHERE owner_month_expenses.owner_id = OLD.owner_id AND owner_month_expenses.expense_month = x.month;
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_count <= 0 AND expense_cents = 0;
    INSERT INTO owner_month_expenses (owner_id, expense_month, expense_cents, expense_count)
    SELECT NEW.owner_id, y.month, SUM(y.cents), COUNT(*) FROM (
            SELECT substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
                WHERE e.property_id = NEW.id AND e.owner_id = NEW.owner_id
            UNION ALL
            SELECT substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
                WHERE t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id AND t.match_status = 'expense'
                AND COALESCE(t.expense_category, '') <> '') y
        WHERE true GROUP BY y.month
    ON CONFLICT (owner_id, expense_month) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
END;

-- A property that goes: its lines are taken away while they and it are still there (its
-- hand-entered expenses then go with it, and find no property to count on).
CREATE TRIGGER IF NOT EXISTS owner_month_expenses_property_take
BEFORE DELETE ON properties
BEGIN
    UPDATE owner_month_expenses SET expense_cents = expense_cents - x.cents, expense_count = expense_count - x.n
    FROM (SELECT y.month, SUM(y.cents) AS cents, COUNT(*) AS n FROM (
            SELECT substr(e.expense_date, 1, 7) AS month, e.amount_cents AS cents FROM expenses e
                WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
            UNION ALL
            SELECT substr(t.txn_date, 1, 7), ABS(t.amount_cents) FROM transactions t
                WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
                AND COALESCE(t.expense_category, '') <> '') y
          GROUP BY y.month) x
    WHERE owner_month_expenses.owner_id = OLD.owner_id AND owner_month_expenses.expense_month = x.month;
    DELETE FROM owner_month_expenses WHERE owner_id = OLD.owner_id AND expense_count <= 0 AND expense_cents = 0;
END;

-- PostgreSQL notes a transaction's changes here and moves the sums at its commit; SQLite (one
-- writer, no row versions) moves them at once, so the table stays empty. It is kept so that both
-- databases hold the same tables.
CREATE TABLE IF NOT EXISTS owner_month_expenses_changes (
    xact          INTEGER NOT NULL,
    for_owner_id  TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    expense_cents INTEGER NOT NULL,
    expense_count INTEGER NOT NULL
);
