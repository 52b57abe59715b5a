-- Each kept month row of matched income (property_month_income) says whether its property is now
-- one of its owner's (own), and the owner's month index holds the flag, so that a period's income
-- (money::periodIncome) is summed from that index alone instead of from a join to the owner's
-- properties. A property transferred to another owner leaves its month rows with the old owner;
-- those rows do not count for them, and their flag is off.
--
-- A row that comes, or whose property or owner changes, looks its property up; a property that
-- comes, changes owner (or id) or goes sets the flag of its rows of the old and of the new owner.
-- The flag starts on, so the usual row (income on one of its owner's properties) is written once.

ALTER TABLE property_month_income ADD COLUMN own INTEGER NOT NULL DEFAULT 1;

-- The rows already there.
UPDATE property_month_income SET own = 0 WHERE NOT EXISTS (SELECT 1 FROM properties p
    WHERE p.id = property_month_income.property_id AND p.owner_id = property_month_income.owner_id);

-- The owner's kept month rows by month, with the flag: the period's sums read the index alone. The
-- readers of the same leading columns (the home page, the reports' months with income) read them
-- as before.
DROP INDEX IF EXISTS idx_property_month_income_owner_month;

CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_month ON property_month_income
    (owner_id, income_month, property_id, income_cents, income_count, own);

CREATE TRIGGER IF NOT EXISTS property_month_income_own_add
AFTER INSERT ON property_month_income
WHEN NEW.own IS NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
BEGIN
    UPDATE property_month_income
        SET own = EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
        WHERE property_id = NEW.property_id AND owner_id = NEW.owner_id AND income_month = NEW.income_month;
END;

CREATE TRIGGER IF NOT EXISTS property_month_income_own_keys
AFTER UPDATE OF property_id, owner_id ON property_month_income
WHEN NEW.own IS NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
BEGIN
    UPDATE property_month_income
        SET own = EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
        WHERE property_id = NEW.property_id AND owner_id = NEW.owner_id AND income_month = NEW.income_month;
END;

-- A property that comes finds the rows written ahead of it (one transaction may write a tenancy and
-- its payments before their property).
CREATE TRIGGER IF NOT EXISTS property_month_income_own_property_add
AFTER INSERT ON properties
BEGIN
    UPDATE property_month_income SET own = 1 WHERE property_id = NEW.id AND owner_id = NEW.owner_id AND NOT own;
END;

CREATE TRIGGER IF NOT EXISTS property_month_income_own_property_change
AFTER UPDATE OF id, owner_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE property_month_income SET own = 0 WHERE property_id = OLD.id AND owner_id = OLD.owner_id AND own;
    UPDATE property_month_income SET own = 1 WHERE property_id = NEW.id AND owner_id = NEW.owner_id AND NOT own;
END;

CREATE TRIGGER IF NOT EXISTS property_month_income_own_property_take
AFTER DELETE ON properties
BEGIN
    UPDATE property_month_income SET own = 0 WHERE property_id = OLD.id AND owner_id = OLD.owner_id AND own;
END;
