-- The owner's expense months were kept twice from the same lines: per owner and month
-- (owner_month_expenses, the home page's chart and the reports' totals) and per owner, month and
-- category of the properties not managed for a landlord (owner_month_category_expenses, the profit
-- and loss report), each table with its own triggers on expenses, transactions and properties. The
-- rows by category now hold the lines of every property of the owner, each row also keyed by
-- whether the property is managed for a landlord (for_landlord, 1 while it names a landlord
-- contact): a month's total is the sum of its rows (a few dozen: the categories, twice at most), the
-- profit and loss report reads those with for_landlord 0, and the months' own table and triggers go.
--
-- A line counts as before: a hand-entered expense at its amount under its category ('' when it has
-- none), a bank line booked as an expense with a category at the size of its amount, each only
-- while its property is one of its own owner's, in the month of the first seven characters of its
-- date ("YYYY-MM"). Each row holds the amount and the number of lines; a row whose count and amount
-- reach 0 goes. A line that comes adds, one that goes takes away, one that changes does both; a
-- property that changes owner (or id), or starts or stops being managed for a landlord, takes its
-- lines away from where they counted and adds them where they count now; a property that goes
-- takes its lines away before its hand-entered expenses go with it.

DROP TRIGGER IF EXISTS owner_month_expenses_entered_add;
DROP TRIGGER IF EXISTS owner_month_expenses_entered_take;
DROP TRIGGER IF EXISTS owner_month_expenses_entered_change;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_add;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_take;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_change;
DROP TRIGGER IF EXISTS owner_month_expenses_property_change;
DROP TRIGGER IF EXISTS owner_month_expenses_property_take;
DROP TABLE IF EXISTS owner_month_expenses;

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_add;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_take;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_add;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_take;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_change;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_take;
DROP TABLE IF EXISTS owner_month_category_expenses;

-- Without a rowid: an owner's months of a year are one range of the key.
CREATE TABLE owner_month_category_expenses (
    owner_id      TEXT NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    for_landlord  INTEGER NOT NULL DEFAULT 0,
    expense_cents INTEGER NOT NULL DEFAULT 0,
    expense_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month, category, for_landlord)
) WITHOUT ROWID;

-- The lines already there.
INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, x.for_landlord, SUM(x.cents), COUNT(*) FROM (
    SELECT e.owner_id, substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category,
        p.landlord_contact_id IS NOT NULL AS for_landlord, e.amount_cents AS cents
        FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, substr(t.txn_date, 1, 7), t.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month, x.category, x.for_landlord;

-- Hand-entered expenses.
CREATE TRIGGER owner_month_category_expenses_entered_add
AFTER INSERT ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), COALESCE(NEW.category, ''), p.landlord_contact_id IS NOT NULL,
        NEW.amount_cents, 1
        FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER owner_month_category_expenses_entered_take
AFTER DELETE ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.expense_date, 1, 7), COALESCE(OLD.category, ''), p.landlord_contact_id IS NOT NULL,
        -OLD.amount_cents, -1
        FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id
        AND expense_month = substr(OLD.expense_date, 1, 7) AND category = COALESCE(OLD.category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

CREATE TRIGGER owner_month_category_expenses_entered_change
AFTER UPDATE OF owner_id, property_id, expense_date, amount_cents, category ON expenses
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.expense_date, 1, 7), COALESCE(OLD.category, ''), p.landlord_contact_id IS NOT NULL,
        -OLD.amount_cents, -1
        FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.expense_date, 1, 7), COALESCE(NEW.category, ''), p.landlord_contact_id IS NOT NULL,
        NEW.amount_cents, 1
        FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id
        AND expense_month = substr(OLD.expense_date, 1, 7) AND category = COALESCE(OLD.category, '')
        AND expense_count = 0 AND expense_cents = 0;
    DELETE FROM owner_month_category_expenses WHERE owner_id = NEW.owner_id
        AND expense_month = substr(NEW.expense_date, 1, 7) AND category = COALESCE(NEW.category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

-- Bank lines: only a line booked as an expense with a category runs the triggers.
CREATE TRIGGER owner_month_category_expenses_bank_add
AFTER INSERT ON transactions
WHEN NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), NEW.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(NEW.amount_cents), 1
        FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
END;

CREATE TRIGGER owner_month_category_expenses_bank_take
AFTER DELETE ON transactions
WHEN OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.txn_date, 1, 7), OLD.expense_category, p.landlord_contact_id IS NOT NULL,
        -ABS(OLD.amount_cents), -1
        FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id
        AND expense_month = substr(OLD.txn_date, 1, 7) AND category = OLD.expense_category
        AND expense_count = 0 AND expense_cents = 0;
END;

CREATE TRIGGER owner_month_category_expenses_bank_change
AFTER UPDATE OF owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id ON transactions
WHEN (OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> '')
  OR (NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> '')
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, substr(OLD.txn_date, 1, 7), OLD.expense_category, p.landlord_contact_id IS NOT NULL,
        -ABS(OLD.amount_cents), -1
        FROM properties p WHERE p.id = OLD.expense_property_id AND p.owner_id = OLD.owner_id
        AND OLD.match_status = 'expense' AND COALESCE(OLD.expense_category, '') <> ''
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT NEW.owner_id, substr(NEW.txn_date, 1, 7), NEW.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(NEW.amount_cents), 1
        FROM properties p WHERE p.id = NEW.expense_property_id AND p.owner_id = NEW.owner_id
        AND NEW.match_status = 'expense' AND COALESCE(NEW.expense_category, '') <> ''
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id
        AND expense_month = substr(OLD.txn_date, 1, 7) AND category = COALESCE(OLD.expense_category, '')
        AND expense_count = 0 AND expense_cents = 0;
    DELETE FROM owner_month_category_expenses WHERE owner_id = NEW.owner_id
        AND expense_month = substr(NEW.txn_date, 1, 7) AND category = COALESCE(NEW.expense_category, '')
        AND expense_count = 0 AND expense_cents = 0;
END;

-- A property that changes owner (or id), or starts or stops being managed for a landlord: its lines
-- of the old owner leave where they counted, and its lines of the new owner count where they count now.
CREATE TRIGGER owner_month_category_expenses_property_change
AFTER UPDATE OF id, owner_id, landlord_contact_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
  OR (OLD.landlord_contact_id IS NULL) <> (NEW.landlord_contact_id IS NULL)
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, y.month, y.category, OLD.landlord_contact_id IS NOT NULL, -SUM(y.cents), -COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE true GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT NEW.owner_id, y.month, y.category, NEW.landlord_contact_id IS NOT NULL, SUM(y.cents), COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = NEW.id AND e.owner_id = NEW.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE true GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id IN (OLD.owner_id, NEW.owner_id)
        AND expense_count = 0 AND expense_cents = 0;
END;

-- A property that goes: its lines are taken away while they and it are still there (its
-- hand-entered expenses then go with it, and find no property to count on).
CREATE TRIGGER owner_month_category_expenses_property_take
BEFORE DELETE ON properties
BEGIN
    INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
    SELECT OLD.owner_id, y.month, y.category, OLD.landlord_contact_id IS NOT NULL, -SUM(y.cents), -COUNT(*) FROM (
        SELECT substr(e.expense_date, 1, 7) AS month, COALESCE(e.category, '') AS category, e.amount_cents AS cents
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
        UNION ALL
        SELECT substr(t.txn_date, 1, 7), t.expense_category, ABS(t.amount_cents) FROM transactions t
            WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id AND t.match_status = 'expense'
            AND COALESCE(t.expense_category, '') <> '') y
        WHERE true GROUP BY y.month, y.category
    ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE SET
        expense_cents = expense_cents + excluded.expense_cents, expense_count = expense_count + excluded.expense_count;
    DELETE FROM owner_month_category_expenses WHERE owner_id = OLD.owner_id AND expense_count = 0 AND expense_cents = 0;
END;
