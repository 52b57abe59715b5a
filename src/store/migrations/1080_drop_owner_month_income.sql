-- owner_month_income (an owner's matched income by month, summed from property_month_income) was
-- kept and read by nothing: the pages read owner_month_income_own (the owner's own properties)
-- and property_year_income. It goes, and the triggers that kept it now keep only the twelve-month
-- sums of each property (see src/kept/ for the kept figures that remain).

DROP TRIGGER IF EXISTS owner_month_income_add;
CREATE TRIGGER IF NOT EXISTS property_year_income_add
AFTER INSERT ON property_month_income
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

DROP TRIGGER IF EXISTS owner_month_income_take;
CREATE TRIGGER IF NOT EXISTS property_year_income_take
AFTER DELETE ON property_month_income
BEGIN
    UPDATE property_year_income SET income_cents = income_cents - OLD.income_cents, income_count = income_count - OLD.income_count
        WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months');
    DELETE FROM property_year_income WHERE property_id = OLD.property_id AND owner_id = OLD.owner_id
        AND end_month >= OLD.income_month AND end_month <= strftime('%Y-%m', OLD.income_month || '-01', '+11 months')
        AND income_count <= 0 AND income_cents = 0;
END;

DROP TRIGGER IF EXISTS owner_month_income_change;
CREATE TRIGGER IF NOT EXISTS property_year_income_change
AFTER UPDATE OF property_id, owner_id, income_month, income_cents, income_count ON property_month_income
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

DROP TABLE IF EXISTS owner_month_income;
