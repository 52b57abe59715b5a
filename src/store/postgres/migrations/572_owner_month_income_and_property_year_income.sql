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
-- The owner's month row is written by every payment of that owner's month: writers of one owner's
-- payments of one month queue on it from their change to their commit, as writers of one
-- property's month already do on its property_month_income row. A transaction that adds thousands
-- of payments of one owner and month leaves as many versions of that row until it commits.

CREATE TABLE IF NOT EXISTS owner_month_income (
    owner_id     UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, income_month)
);

CREATE TABLE IF NOT EXISTS property_year_income (
    property_id  UUID NOT NULL,
    owner_id     UUID NOT NULL,
    end_month    TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, owner_id, end_month)
);
-- The owner's properties' twelve months to one month, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_property_year_income_owner_end ON property_year_income
    (owner_id, end_month, property_id, income_cents);

ALTER TABLE owner_month_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_month_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_month_income_owner ON owner_month_income;

CREATE POLICY owner_month_income_owner ON owner_month_income
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_month_income_admin ON owner_month_income;

CREATE POLICY owner_month_income_admin ON owner_month_income
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

ALTER TABLE property_year_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_year_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_year_income_owner ON property_year_income;

CREATE POLICY property_year_income_owner ON property_year_income
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_year_income_admin ON property_year_income;

CREATE POLICY property_year_income_admin ON property_year_income
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Moves the sums of one property month row by (cents, n): its owner's month and the twelve
-- months that end with it.
CREATE OR REPLACE FUNCTION property_month_income_spread(pid UUID, oid UUID, mon TEXT, cents BIGINT, n BIGINT) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    first DATE := to_date(mon || '-01', 'YYYY-MM-DD');
    last TEXT := to_char(to_date(mon || '-01', 'YYYY-MM-DD') + INTERVAL '11 months', 'YYYY-MM');
BEGIN
    IF cents = 0 AND n = 0 THEN
        RETURN;
    END IF;
    INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
    VALUES (oid, mon, cents, n)
    ON CONFLICT (owner_id, income_month) DO UPDATE
    SET income_cents = owner_month_income.income_cents + EXCLUDED.income_cents,
        income_count = owner_month_income.income_count + EXCLUDED.income_count;
    INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
    SELECT pid, oid, to_char(first + make_interval(months => k), 'YYYY-MM'), cents, n FROM generate_series(0, 11) k
    ON CONFLICT (property_id, owner_id, end_month) DO UPDATE
    SET income_cents = property_year_income.income_cents + EXCLUDED.income_cents,
        income_count = property_year_income.income_count + EXCLUDED.income_count;
    IF n >= 0 AND cents >= 0 THEN
        RETURN;
    END IF;
    DELETE FROM owner_month_income WHERE owner_id = oid AND income_month = mon AND income_count <= 0 AND income_cents = 0;
    DELETE FROM property_year_income WHERE property_id = pid AND owner_id = oid AND end_month >= mon AND end_month <= last
        AND income_count <= 0 AND income_cents = 0;
END
$$;

CREATE OR REPLACE FUNCTION property_month_income_on_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM property_month_income_spread(OLD.property_id, OLD.owner_id, OLD.income_month, -OLD.income_cents, -OLD.income_count);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM property_month_income_spread(NEW.property_id, NEW.owner_id, NEW.income_month, NEW.income_cents, NEW.income_count);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS property_month_income_sums ON property_month_income;

CREATE TRIGGER property_month_income_sums
AFTER INSERT OR DELETE OR UPDATE OF property_id, owner_id, income_month, income_cents, income_count ON property_month_income
FOR EACH ROW EXECUTE FUNCTION property_month_income_on_change();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
SELECT pm.owner_id, pm.income_month, SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint FROM property_month_income pm
    GROUP BY pm.owner_id, pm.income_month
ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;

INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
SELECT pm.property_id, pm.owner_id, to_char(to_date(pm.income_month || '-01', 'YYYY-MM-DD') + make_interval(months => k), 'YYYY-MM'),
    SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint
    FROM property_month_income pm CROSS JOIN generate_series(0, 11) k
    GROUP BY 1, 2, 3
ON CONFLICT (property_id, owner_id, end_month) DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;

SELECT set_config('app.is_admin', 'false', true);
