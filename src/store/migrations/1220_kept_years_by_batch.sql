-- A batch of money writes (src/kept/batch.h) brings the year income figures up to date too: while
-- the owner has a row in kept_batch, the changes of its rows of property_month_income and
-- property_year_income pass over property_year_income and owner_year_income, and the batch's end
-- works the touched (property, twelve months) rows and the owner's rows of those months out from
-- property_month_income and property_year_income, once per row (the registry of kept figures,
-- src/kept/). Each month row a batch changed used to move twelve year rows of its property, and
-- each of those the owner's row, one row at a time.
--
-- keeps_years: the year figures of a batched owner are the batch's to bring up to date. On
-- PostgreSQL they are brought up to date at commit from the month rows' changes, grouped, and the
-- column's default there is false.

ALTER TABLE kept_batch ADD COLUMN keeps_years INTEGER NOT NULL DEFAULT 1;

DROP TRIGGER IF EXISTS property_year_income_add;

CREATE TRIGGER property_year_income_add
AFTER INSERT ON property_month_income
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
    SELECT NEW.property_id, NEW.owner_id, strftime('%Y-%m', NEW.income_month || '-01', '+' || k.n || ' months'),
        NEW.income_cents, NEW.income_count
        FROM (SELECT 0 AS n UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL
            SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL
            SELECT 11) k WHERE true
    ON CONFLICT (property_id, owner_id, end_month) DO UPDATE SET income_cents = income_cents + excluded.income_cents,
        income_count = income_count + excluded.income_count;
END;

DROP TRIGGER IF EXISTS property_year_income_take;

CREATE TRIGGER property_year_income_take
AFTER DELETE ON property_month_income
WHEN NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
BEGIN
    UPDATE property_year_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months');
    DELETE FROM property_year_income WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months')
        AND income_count <= 0 AND income_cents = 0;
END;

DROP TRIGGER IF EXISTS property_year_income_change;

CREATE TRIGGER property_year_income_change
AFTER UPDATE OF property_id, owner_id, income_month, income_cents, income_count ON property_month_income
WHEN NOT (EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
    AND EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id))
BEGIN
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

DROP TRIGGER IF EXISTS owner_year_income_add;

CREATE TRIGGER owner_year_income_add
AFTER INSERT ON property_year_income
WHEN NEW.income_cents > 0 AND EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id)
    AND NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id)
BEGIN
    INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
    VALUES (NEW.owner_id, NEW.end_month, 1, NEW.income_cents)
    ON CONFLICT (owner_id, end_month) DO UPDATE SET earning = earning + 1, income_cents = income_cents + excluded.income_cents;
END;

DROP TRIGGER IF EXISTS owner_year_income_take;

CREATE TRIGGER owner_year_income_take
AFTER DELETE ON property_year_income
WHEN OLD.income_cents > 0 AND EXISTS (SELECT 1 FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id)
    AND NOT EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
BEGIN
    UPDATE owner_year_income SET earning = earning - 1, income_cents = income_cents - OLD.income_cents
        WHERE owner_id = OLD.owner_id AND end_month = OLD.end_month;
END;

DROP TRIGGER IF EXISTS owner_year_income_change;

CREATE TRIGGER owner_year_income_change
AFTER UPDATE OF property_id, owner_id, end_month, income_cents ON property_year_income
WHEN NOT (EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = OLD.owner_id)
    AND EXISTS (SELECT 1 FROM kept_batch b WHERE b.owner_id = NEW.owner_id))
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
