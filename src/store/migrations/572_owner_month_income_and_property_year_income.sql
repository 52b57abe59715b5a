-- Two sums of the kept matched income per property and month (property_month_income), kept from
-- its changes so that the home page reads a row per month and a row per property instead of every
-- property's every month of its window (6,400 rows on a 500-property portfolio):
--   owner_month_income: per owner and month, the sum of the owner's property month rows;
--   property_year_income: per property, owner and month ("end_month"), the sum of the property's
--   month rows of the twelve months that end with it (end_month and the eleven before it).
-- Each holds the amount and the payment count; a row whose count and amount reach 0 goes. A
-- change of a property month row moves one owner row and twelve property rows by the difference
-- (a month row that comes adds, one that goes takes away, one that changes does both).
--
-- Nothing came to read owner_month_income: the home page and the reports read
-- owner_month_income_own (migration 603), which leaves out the months of properties the owner no
-- longer holds. Migration 1080 drops it.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS owner_month_income (
    owner_id     TEXT NOT NULL,
    income_month TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    income_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, income_month)
);

CREATE TABLE IF NOT EXISTS property_year_income (
    property_id  TEXT NOT NULL,
    owner_id     TEXT NOT NULL,
    end_month    TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0,
    income_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, owner_id, end_month)
);
-- The owner's properties' twelve months to one month, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_property_year_income_owner_end ON property_year_income
    (owner_id, end_month, property_id, income_cents);

-- The rows already there.
INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
SELECT pm.owner_id, pm.income_month, SUM(pm.income_cents), SUM(pm.income_count) FROM property_month_income pm
    GROUP BY pm.owner_id, pm.income_month;

INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
SELECT pm.property_id, pm.owner_id, strftime('%Y-%m', pm.income_month || '-01', '+' || k.n || ' months'),
    SUM(pm.income_cents), SUM(pm.income_count)
    FROM property_month_income pm
    CROSS JOIN (SELECT 0 AS n UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL
        SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL
        SELECT 11) k
    GROUP BY 1, 2, 3;

CREATE TRIGGER IF NOT EXISTS owner_month_income_add
AFTER INSERT ON property_month_income
BEGIN
    INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
    VALUES (NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count)
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
    SELECT NEW.property_id, NEW.owner_id, strftime('%Y-%m', NEW.income_month || '-01', '+' || k.n || ' months'),
        NEW.income_cents, NEW.income_count
        FROM (SELECT 0 AS n UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL
            SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL
            SELECT 11) k WHERE true
    ON CONFLICT (property_id, owner_id, end_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_income_take
AFTER DELETE ON property_month_income
BEGIN
    UPDATE owner_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE owner_id = OLD.owner_id AND income_month = OLD.income_month;
    DELETE FROM owner_month_income WHERE owner_id = OLD.owner_id AND income_month = OLD.income_month
        AND income_count <= 0 AND income_cents = 0;
    UPDATE property_year_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months');
    DELETE FROM property_year_income WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months')
        AND income_count <= 0 AND income_cents = 0;
END;

CREATE TRIGGER IF NOT EXISTS owner_month_income_change
AFTER UPDATE OF property_id, owner_id, income_month, income_cents, income_count ON property_month_income
BEGIN
    UPDATE owner_month_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE owner_id = OLD.owner_id AND income_month = OLD.income_month;
    INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
    VALUES (NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count)
    ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    DELETE FROM owner_month_income WHERE owner_id IN (OLD.owner_id, NEW.owner_id)
        AND income_month IN (OLD.income_month, NEW.income_month) AND income_count <= 0 AND income_cents = 0;
    UPDATE property_year_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months');
    INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
    SELECT NEW.property_id, NEW.owner_id, strftime('%Y-%m', NEW.income_month || '-01', '+' || k.n || ' months'),
        NEW.income_cents, NEW.income_count
        FROM (SELECT 0 AS n UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL
            SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL
            SELECT 11) k WHERE true
    ON CONFLICT (property_id, owner_id, end_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
    DELETE FROM property_year_income WHERE property_id IN (OLD.property_id, NEW.property_id)
        AND owner_id IN (OLD.owner_id, NEW.owner_id) AND income_count <= 0 AND income_cents = 0
        AND ((end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months'))
          OR (end_month >= NEW.income_month AND end_month <= strftime('%Y-%m', NEW.income_month || '-01', '+11 months')));
END;

-- PostgreSQL notes a transaction's changes of the month rows here and moves the sums at its commit;
-- SQLite (one writer, no row versions) moves them at once, so the table stays empty. It is kept so
-- that both databases hold the same tables.
CREATE TABLE IF NOT EXISTS property_month_income_changes (
    xact         INTEGER NOT NULL,
    for_owner_id TEXT NOT NULL,
    property_id  TEXT NOT NULL,
    income_month TEXT NOT NULL,
    income_cents INTEGER NOT NULL,
    income_count INTEGER NOT NULL
);
