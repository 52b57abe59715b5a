-- Per owner and month ("end_month"): how many of the properties the owner holds now earned in the
-- twelve months that end with it (their property_year_income row above 0), and the sum of those
-- rows. The home page's income by property names the few largest and counts the rest as one slice;
-- it read every property's row and its property to count them (2,000 on a large portfolio).
-- A row of property_year_income counts while its property is the owner's: its changes move the
-- owner's row when its property is the owner's, and a property that comes, moves to another owner
-- or goes moves the owner's rows by its own rows. A move that adds writes the row when it is
-- missing; one that takes away moves an existing row only (the account purge removes the rows).

CREATE TABLE IF NOT EXISTS owner_year_income (
    owner_id     TEXT NOT NULL,
    end_month    TEXT NOT NULL,
    earning      INTEGER NOT NULL DEFAULT 0,
    income_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, end_month)
);

-- The rows already there.
INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
SELECT y.owner_id, y.end_month, COUNT(*), SUM(y.income_cents) FROM property_year_income y
    JOIN properties p ON p.id = y.property_id AND p.owner_id = y.owner_id
    WHERE y.income_cents > 0 GROUP BY y.owner_id, y.end_month;

CREATE TRIGGER IF NOT EXISTS owner_year_income_add
AFTER INSERT ON property_year_income
WHEN NEW.income_cents > 0 AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
    VALUES (NEW.owner_id, NEW.end_month, 1, NEW.income_cents)
    ON CONFLICT (owner_id, end_month) DO UPDATE SET earning = earning + 1, income_cents = income_cents + excluded.income_cents;
END;

CREATE TRIGGER IF NOT EXISTS owner_year_income_take
AFTER DELETE ON property_year_income
WHEN OLD.income_cents > 0 AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id)
BEGIN
    UPDATE owner_year_income SET earning = earning - 1, income_cents = income_cents - OLD.income_cents
        WHERE owner_id = OLD.owner_id AND end_month = OLD.end_month;
END;

CREATE TRIGGER IF NOT EXISTS owner_year_income_change
AFTER UPDATE OF property_id, owner_id, end_month, income_cents ON property_year_income
BEGIN
    UPDATE owner_year_income SET earning = earning - 1, income_cents = income_cents - OLD.income_cents
        WHERE owner_id = OLD.owner_id AND end_month = OLD.end_month AND OLD.income_cents > 0
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
    SELECT NEW.owner_id, NEW.end_month, 1, NEW.income_cents
        WHERE NEW.income_cents > 0
        AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    ON CONFLICT (owner_id, end_month) DO UPDATE SET earning = earning + 1, income_cents = income_cents + excluded.income_cents;
END;

CREATE TRIGGER IF NOT EXISTS owner_year_income_property_add
AFTER INSERT ON properties
BEGIN
    INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
    SELECT y.owner_id, y.end_month, 1, y.income_cents FROM property_year_income y
        WHERE y.property_id = NEW.id AND y.owner_id = NEW.owner_id AND y.income_cents > 0
    ON CONFLICT (owner_id, end_month) DO UPDATE SET earning = earning + 1, income_cents = income_cents + excluded.income_cents;
END;

CREATE TRIGGER IF NOT EXISTS owner_year_income_property_change
AFTER UPDATE OF id, owner_id ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE owner_year_income SET earning = earning - 1, income_cents = income_cents - (SELECT y.income_cents
        FROM property_year_income y WHERE y.property_id = OLD.id AND y.owner_id = OLD.owner_id
        AND y.end_month = owner_year_income.end_month)
        WHERE owner_id = OLD.owner_id AND end_month IN (SELECT y.end_month FROM property_year_income y
            WHERE y.property_id = OLD.id AND y.owner_id = OLD.owner_id AND y.income_cents > 0);
    INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
    SELECT y.owner_id, y.end_month, 1, y.income_cents FROM property_year_income y
        WHERE y.property_id = NEW.id AND y.owner_id = NEW.owner_id AND y.income_cents > 0
    ON CONFLICT (owner_id, end_month) DO UPDATE SET earning = earning + 1, income_cents = income_cents + excluded.income_cents;
END;

CREATE TRIGGER IF NOT EXISTS owner_year_income_property_take
AFTER DELETE ON properties
BEGIN
    UPDATE owner_year_income SET earning = earning - 1, income_cents = income_cents - (SELECT y.income_cents
        FROM property_year_income y WHERE y.property_id = OLD.id AND y.owner_id = OLD.owner_id
        AND y.end_month = owner_year_income.end_month)
        WHERE owner_id = OLD.owner_id AND end_month IN (SELECT y.end_month FROM property_year_income y
            WHERE y.property_id = OLD.id AND y.owner_id = OLD.owner_id AND y.income_cents > 0);
END;
