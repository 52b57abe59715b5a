-- The owner's expense lines of the properties the owner holds for itself (not those it manages for a
-- landlord, whose costs go to the landlord's statements) summed by the month of their date and by
-- their stored category, kept from their changes so that the profit and loss report reads a row per
-- month and category instead of every line of its year (20,000 bank lines a year on a
-- 2,000-property portfolio). A line counts as there: a hand-entered expense at its amount under its
-- category ('' when it has none), a bank line booked as an expense with a category at the size of
-- its amount, each only while its property is one of its own owner's and is not managed for a
-- landlord, in the month of the first seven characters of its date ("YYYY-MM"). Completed
-- maintenance jobs are read where they are kept.
--
-- Each row holds the amount and the number of lines; a row whose count and amount reach 0 goes.
-- Each move writes its row when it is missing and adds its difference, so that moves add up in
-- whichever order they run. A line that comes adds, one that goes takes away, one that changes does
-- both; a property that changes owner (or id), or starts or stops being managed for a landlord,
-- takes its lines away from where they counted and adds them where they count now; a property that
-- goes takes its lines away before its hand-entered expenses go with it.

-- Without a rowid: an owner's months of a year are one range of the key.
CREATE TABLE IF NOT EXISTS owner_month_category_expenses (
    owner_id      TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    expense_cents INTEGER NOT NULL DEFAULT 0,
    expense_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month, category)
) WITHOUT ROWID;

-- The lines already there.
INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, SUM(x.cents), COUNT(*) FROM (
    SELECT e.owner_id, substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
        FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
        WHERE p.landlord_contact_id IS NULL
    UNION ALL
    SELECT t.owner_id, substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '' AND p.landlord_contact_id IS NULL) x
    GROUP BY x.owner_id, x.month, x.category;

-- Hand-entered expenses.
CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_entered_add
AFTER INSERT ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), COALESCE(NEW.category, ''), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_entered_take
AFTER DELETE ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.expense_date, 1, 7), COALESCE(OLD.category, ''), -OLD.amount_cents, -1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7) AND category = COALESCE(OLD.category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_entered_change
AFTER UPDATE OF owner_id, property_id, expense_date, amount_cents, category ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.expense_date, 1, 7), COALESCE(OLD.category, ''), -OLD.amount_cents, -1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), COALESCE(NEW.category, ''), NEW.amount_cents, 1
        WHERE EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.expense_date, 1, 7) AND category = COALESCE(OLD.category, '')
        AND expense_count = 0 AND expense_cents = 0;
    DELETE FROM owner_month_category_expenses WHERE owner_id = NEW.owner_id AND expense_month = substr(NEW.expense_date, 1, 7) AND category = COALESCE(NEW.category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

-- Bank lines: only a line booked as an expense with a category runs the triggers.
CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_bank_add
AFTER INSERT ON transactions
WHEN NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), NEW.expense_category, ABS(NEW.amount_cents), 1
        WHERE NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_bank_take
AFTER DELETE ON transactions
WHEN OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.txn_date, 1, 7), OLD.expense_category, -ABS(OLD.amount_cents), -1
        WHERE OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7) AND category = OLD.expense_category
        AND expense_count = 0 AND expense_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_bank_change
AFTER UPDATE OF owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id ON transactions
WHEN (OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> '')
  OR (NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> '')
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.txn_date, 1, 7), OLD.expense_category, -ABS(OLD.amount_cents), -1
        WHERE OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), NEW.expense_category, ABS(NEW.amount_cents), 1
        WHERE NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id
            AND p.landlord_contact_id IS NULL)
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_month = substr(OLD.txn_date, 1, 7) AND category = COALESCE(OLD.expense_category, '')
        AND expense_count = 0 AND expense_cents = 0;
    DELETE FROM owner_month_category_expenses WHERE owner_id = NEW.owner_id AND expense_month = substr(NEW.txn_date, 1, 7) AND category = COALESCE(NEW.expense_category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

-- A property that changes owner (or id), or starts or stops being managed for a landlord: its lines
-- of the old owner leave where they counted, and its lines of the new owner count where they count now.
CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_property_change
AFTER UPDATE OF id, owner_id, landlord_contact_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
  OR (OLD.landlord_contact_id IS NULL) <> (NEW.landlord_contact_id IS NULL)
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, y.month, y.category, -SUM(y.cents), -COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE OLD.landlord_contact_id IS NULL GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT NEW.owner_id, y.month, y.category, SUM(y.cents), COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = NEW.id AND e.owner_id = NEW.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE NEW.landlord_contact_id IS NULL GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id IN (OLD.owner_id, NEW.owner_id) AND expense_count = 0 AND expense_cents = 0;
END;

-- A property that goes: its lines are taken away while they and it are still there (its
-- hand-entered expenses then go with it, and find no property to count on).
CREATE TRIGGER IF NOT EXISTS owner_month_category_expenses_property_take
BEFORE DELETE ON properties
WHEN OLD.landlord_contact_id IS NULL
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
    SELECT OLD.owner_id, y.month, y.category, -SUM(y.cents), -COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE OLD.landlord_contact_id IS NULL GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = expense_cents + excluded.expense_cents,
        expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_count = 0 AND expense_cents = 0;
END;

-- PostgreSQL notes a transaction's changes here and moves the sums at its commit; SQLite (one
-- writer, no row versions) moves them at once, so the table stays empty. It is kept so that both
-- databases hold the same tables.
CREATE TABLE IF NOT EXISTS owner_month_category_expenses_changes (
    xact          INTEGER NOT NULL,
    for_owner_id  TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    expense_cents INTEGER NOT NULL,
    expense_count INTEGER NOT NULL
);
