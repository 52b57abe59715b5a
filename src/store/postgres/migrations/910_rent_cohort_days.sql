-- The rent comparison's count of a cohort's current lets, kept per cohort and day across every
-- account, so that the count reads only the cohort's days from today on (the days ahead on which
-- a let ends or a first rent begins, and the open lets' one far day), however many properties the
-- instance holds. Each rent_cohort_lets row with a rent that begins on or before its end is a
-- span [rent_from, ends_on] of `lets` lets: `starts` sums the lets whose span begins on the day,
-- `ends` those whose span ends on it. On a day T the cohort's current lets are
--   SUM(ends) over days >= T  -  SUM(starts) over days > T,
-- the same figure as SUM(lets) WHERE ends_on >= T AND rent_from <= T of rent_cohort_lets. A
-- cohort without a bedroom count has bedrooms -1 (counts are never negative); a property without
-- a city or type is in no cohort. Counts only, of no account: no owner column, no row policy.
-- Kept by rent_cohort_lets' own inserts and deletes.

CREATE TABLE IF NOT EXISTS rent_cohort_days (
    city          TEXT NOT NULL,
    property_type TEXT NOT NULL,
    bedrooms      INTEGER NOT NULL,
    day           DATE NOT NULL,
    starts        BIGINT NOT NULL,
    ends          BIGINT NOT NULL,
    PRIMARY KEY (city, property_type, bedrooms, day)
);

-- The lets already there.
INSERT INTO rent_cohort_days (city, property_type, bedrooms, day, starts, ends)
SELECT city, property_type, bedrooms, day, SUM(starts), SUM(ends) FROM (
    SELECT city, property_type, COALESCE(bedrooms, -1) AS bedrooms, rent_from AS day, lets AS starts, 0 AS ends
    FROM rent_cohort_lets WHERE city IS NOT NULL AND property_type IS NOT NULL AND rent_from <= ends_on
    UNION ALL
    SELECT city, property_type, COALESCE(bedrooms, -1), ends_on, 0, lets
    FROM rent_cohort_lets WHERE city IS NOT NULL AND property_type IS NOT NULL AND rent_from <= ends_on
) e
GROUP BY city, property_type, bedrooms, day
ON CONFLICT (city, property_type, bedrooms, day) DO NOTHING;

-- A let row's span added to, or taken from, its cohort's days.
CREATE OR REPLACE FUNCTION rent_cohort_days_on_let() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF NEW.city IS NOT NULL AND NEW.property_type IS NOT NULL AND NEW.rent_from <= NEW.ends_on THEN
            INSERT INTO rent_cohort_days AS d (city, property_type, bedrooms, day, starts, ends)
            VALUES (NEW.city, NEW.property_type, COALESCE(NEW.bedrooms, -1), NEW.rent_from, NEW.lets, 0)
            ON CONFLICT (city, property_type, bedrooms, day) DO UPDATE SET starts = d.starts + excluded.starts;
            INSERT INTO rent_cohort_days AS d (city, property_type, bedrooms, day, starts, ends)
            VALUES (NEW.city, NEW.property_type, COALESCE(NEW.bedrooms, -1), NEW.ends_on, 0, NEW.lets)
            ON CONFLICT (city, property_type, bedrooms, day) DO UPDATE SET ends = d.ends + excluded.ends;
        END IF;
    ELSIF OLD.city IS NOT NULL AND OLD.property_type IS NOT NULL AND OLD.rent_from <= OLD.ends_on THEN
        UPDATE rent_cohort_days SET starts = starts - OLD.lets
        WHERE city = OLD.city AND property_type = OLD.property_type AND bedrooms = COALESCE(OLD.bedrooms, -1)
          AND day = OLD.rent_from;
        UPDATE rent_cohort_days SET ends = ends - OLD.lets
        WHERE city = OLD.city AND property_type = OLD.property_type AND bedrooms = COALESCE(OLD.bedrooms, -1)
          AND day = OLD.ends_on;
        DELETE FROM rent_cohort_days
        WHERE city = OLD.city AND property_type = OLD.property_type AND bedrooms = COALESCE(OLD.bedrooms, -1)
          AND day IN (OLD.rent_from, OLD.ends_on) AND starts = 0 AND ends = 0;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS rent_cohort_days_let ON rent_cohort_lets;
CREATE TRIGGER rent_cohort_days_let
AFTER INSERT OR DELETE ON rent_cohort_lets
FOR EACH ROW EXECUTE FUNCTION rent_cohort_days_on_let();
