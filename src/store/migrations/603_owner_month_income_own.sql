-- The owner's matched income per month of the properties the owner holds now: the sum of the kept
-- property month rows (property_month_income) whose flag says their property is the owner's
-- (own), with the number of those rows. The home page's twelve-month chart and every period's
-- total income (money::periodIncome: the reports, the accounting summary) read a row per month
-- here instead of a row per property and month (24,000 rows a year on a 2,000-property portfolio).
-- owner_month_income (migration 572) cannot serve them: it keeps counting the months of a property
-- after it was transferred or removed.
--
-- Each change of a month row moves the sum by what it took away (the old row, when it was own) and
-- by what it added (the new row, when it is own). Each move writes the row when it is missing, so
-- that the moves add up in whichever order SQLite runs the triggers (the flag's own triggers,
-- migration 578, change it right after a row is written); a row whose three figures reach 0 goes.

CREATE TABLE IF NOT EXISTS owner_month_income_own (
    owner_id     TEXT NOT NULL,
    income_month TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    income_count INTEGER NOT NULL DEFAULT 0,
    income_rows  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, income_month)
);

-- PostgreSQL's notes of a transaction's changes (always empty here, migration 572) carry each note's
-- flag and row now; the columns are kept so that both databases hold the same tables.
ALTER TABLE property_month_income_changes ADD COLUMN own INTEGER NOT NULL DEFAULT 1;

ALTER TABLE property_month_income_changes ADD COLUMN income_rows INTEGER NOT NULL DEFAULT 0;

-- The rows already there.
INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
SELECT pm.owner_id, pm.income_month, SUM(pm.income_cents), SUM(pm.income_count), COUNT(*) FROM property_month_income pm
    WHERE pm.own GROUP BY pm.owner_id, pm.income_month;

CREATE TRIGGER IF NOT EXISTS owner_month_income_own_add
AFTER INSERT ON property_month_income
WHEN NEW.own
BEGIN
    INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
    VALUES (NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count, 1)
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count, income_rows = income_rows + excluded.income_rows;
    DELETE FROM owner_month_income_own WHERE owner_id = NEW.owner_id AND income_month = NEW.income_month
        AND income_rows = 0 AND income_cents = 0 AND income_count = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_income_own_take
AFTER DELETE ON property_month_income
WHEN OLD.own
BEGIN
    INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
    VALUES (OLD.owner_id, OLD.income_month, -OLD.income_cents, -OLD.income_count, -1)
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count, income_rows = income_rows + excluded.income_rows;
    DELETE FROM owner_month_income_own WHERE owner_id = OLD.owner_id AND income_month = OLD.income_month
        AND income_rows = 0 AND income_cents = 0 AND income_count = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_income_own_change
AFTER UPDATE OF property_id, owner_id, income_month, income_cents, income_count, own ON property_month_income
WHEN OLD.own OR NEW.own
BEGIN
    INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
    SELECT OLD.owner_id, OLD.income_month, -OLD.income_cents, -OLD.income_count, -1 WHERE OLD.own
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count, income_rows = income_rows + excluded.income_rows;
    INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
    SELECT NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count, 1 WHERE NEW.own
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count, income_rows = income_rows + excluded.income_rows;
    DELETE FROM owner_month_income_own WHERE owner_id IN (OLD.owner_id, NEW.owner_id)
        AND income_month IN (OLD.income_month, NEW.income_month)
        AND income_rows = 0 AND income_cents = 0 AND income_count = 0;
END;
