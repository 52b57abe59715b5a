-- Per owner and month ("end_month"): how many of the properties the owner holds now earned in the
-- twelve months that end with it (their property_year_income row above 0), and the sum of those
-- rows. The home page's income by property names the few largest and counts the rest as one slice;
-- it read every property's row and its property to count them (2,000 on a large portfolio).
-- A row of property_year_income counts while its property is the owner's: per-statement triggers
-- move the owner's rows by the rows a statement changed whose property is the owner's, and by the
-- rows of each property that comes, moves to another owner or goes. A move that adds writes the
-- row when it is missing; one that takes away moves an existing row only (the account purge
-- removes the rows). The moves are written in key order, so two writers never wait on each other
-- in turn.

CREATE TABLE IF NOT EXISTS owner_year_income (
    owner_id     UUID NOT NULL,
    end_month    TEXT NOT NULL,
    earning      BIGINT NOT NULL DEFAULT 0,
    income_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, end_month)
);

ALTER TABLE owner_year_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_year_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_year_income_owner ON owner_year_income;

CREATE POLICY owner_year_income_owner ON owner_year_income
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_year_income_admin ON owner_year_income;

CREATE POLICY owner_year_income_admin ON owner_year_income
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- Moves the owners' rows by the changes given (each a property's row of a month: +1 and its amount
-- when it comes, -1 and minus its amount when it goes); with own, only the changes of rows whose
-- property is the owner's now. The rows of several owners are written (a property handed to
-- another account), so they are read and written past the owner policies, and the setting is put
-- back.
CREATE OR REPLACE FUNCTION owner_year_income_move(owners UUID[], props UUID[], months TEXT[], ns BIGINT[],
    cents BIGINT[], own BOOLEAN) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    dOwners UUID[];
    dMonths TEXT[];
    dNs BIGINT[];
    dCents BIGINT[];
BEGIN
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    SELECT array_agg(d.owner_id ORDER BY d.owner_id, d.end_month), array_agg(d.end_month ORDER BY d.owner_id, d.end_month),
        array_agg(d.n ORDER BY d.owner_id, d.end_month), array_agg(d.c ORDER BY d.owner_id, d.end_month)
    INTO dOwners, dMonths, dNs, dCents
    FROM (SELECT c.owner_id, c.end_month, SUM(c.n)::bigint AS n, SUM(c.c)::bigint AS c
        FROM unnest(owners, props, months, ns, cents) AS c(owner_id, property_id, end_month, n, c)
        WHERE NOT own OR EXISTS (SELECT 1 FROM properties p WHERE p.id = c.property_id AND p.owner_id = c.owner_id)
        GROUP BY c.owner_id, c.end_month HAVING SUM(c.n) <> 0 OR SUM(c.c) <> 0) d;
    IF dOwners IS NOT NULL THEN
        INSERT INTO owner_year_income AS k (owner_id, end_month, earning, income_cents)
        SELECT d.owner_id, d.end_month, d.n, d.c FROM unnest(dOwners, dMonths, dNs, dCents) AS d(owner_id, end_month, n, c)
        WHERE d.n > 0 OR (d.n = 0 AND d.c > 0)
        ORDER BY d.owner_id, d.end_month
        ON CONFLICT (owner_id, end_month) DO UPDATE
        SET earning = k.earning + EXCLUDED.earning, income_cents = k.income_cents + EXCLUDED.income_cents;
        UPDATE owner_year_income k SET earning = k.earning + d.n, income_cents = k.income_cents + d.c
        FROM (SELECT * FROM unnest(dOwners, dMonths, dNs, dCents) AS d(owner_id, end_month, n, c)
            WHERE NOT (d.n > 0 OR (d.n = 0 AND d.c > 0))) d
        WHERE k.owner_id = d.owner_id AND k.end_month = d.end_month;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

-- A statement's changes of property_year_income: the rows above 0 it added and removed.
CREATE OR REPLACE FUNCTION owner_year_income_on_rows() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    o UUID[];
    p UUID[];
    m TEXT[];
    n BIGINT[];
    c BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(a.property_id), array_agg(a.end_month), array_agg(1::bigint),
            array_agg(a.income_cents::bigint) INTO o, p, m, n, c FROM added a WHERE a.income_cents > 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.owner_id), array_agg(r.property_id), array_agg(r.end_month), array_agg(-1::bigint),
            array_agg(-r.income_cents::bigint) INTO o, p, m, n, c FROM removed r WHERE r.income_cents > 0;
    ELSE
        SELECT array_agg(x.owner_id), array_agg(x.property_id), array_agg(x.end_month), array_agg(x.n), array_agg(x.c)
        INTO o, p, m, n, c FROM (
            SELECT a.owner_id, a.property_id, a.end_month, 1::bigint AS n, a.income_cents::bigint AS c FROM added a
            WHERE a.income_cents > 0
            UNION ALL
            SELECT r.owner_id, r.property_id, r.end_month, -1::bigint, -r.income_cents::bigint FROM removed r
            WHERE r.income_cents > 0) x;
    END IF;
    IF o IS NOT NULL THEN
        PERFORM owner_year_income_move(o, p, m, n, c, true);
    END IF;
    RETURN NULL;
END
$$;

-- A property that comes, moves to another owner or goes: its rows above 0 of the owner it had
-- leave that owner's sums, those of the owner it has join them (an update that keeps its id and
-- owner moves nothing).
CREATE OR REPLACE FUNCTION owner_year_income_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    o UUID[];
    p UUID[];
    m TEXT[];
    n BIGINT[];
    c BIGINT[];
    admin TEXT;
BEGIN
    -- The rows of the owner a property moves to are read too.
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(y.owner_id), array_agg(y.property_id), array_agg(y.end_month), array_agg(1::bigint),
            array_agg(y.income_cents::bigint) INTO o, p, m, n, c
        FROM added a JOIN property_year_income y ON y.property_id = a.id AND y.owner_id = a.owner_id WHERE y.income_cents > 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(y.owner_id), array_agg(y.property_id), array_agg(y.end_month), array_agg(-1::bigint),
            array_agg(-y.income_cents::bigint) INTO o, p, m, n, c
        FROM removed r JOIN property_year_income y ON y.property_id = r.id AND y.owner_id = r.owner_id WHERE y.income_cents > 0;
    ELSE
        SELECT array_agg(y.owner_id), array_agg(y.property_id), array_agg(y.end_month), array_agg(k.s),
            array_agg(k.s * y.income_cents::bigint) INTO o, p, m, n, c
        FROM (SELECT a.id, a.owner_id, 1::bigint AS s FROM added a
                WHERE NOT EXISTS (SELECT 1 FROM removed r WHERE r.id = a.id AND r.owner_id IS NOT DISTINCT FROM a.owner_id)
            UNION ALL
            SELECT r.id, r.owner_id, -1::bigint FROM removed r
                WHERE NOT EXISTS (SELECT 1 FROM added a WHERE a.id = r.id AND a.owner_id IS NOT DISTINCT FROM r.owner_id)) k
        JOIN property_year_income y ON y.property_id = k.id AND y.owner_id = k.owner_id WHERE y.income_cents > 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    IF o IS NOT NULL THEN
        PERFORM owner_year_income_move(o, p, m, n, c, false);
    END IF;
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_year_income (owner_id, end_month, earning, income_cents)
SELECT y.owner_id, y.end_month, COUNT(*)::bigint, SUM(y.income_cents)::bigint FROM property_year_income y
    JOIN properties p ON p.id = y.property_id AND p.owner_id = y.owner_id
    WHERE y.income_cents > 0 GROUP BY y.owner_id, y.end_month
ON CONFLICT (owner_id, end_month) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_year_income_rows_insert ON property_year_income;
CREATE TRIGGER owner_year_income_rows_insert AFTER INSERT ON property_year_income
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_rows();
DROP TRIGGER IF EXISTS owner_year_income_rows_update ON property_year_income;
CREATE TRIGGER owner_year_income_rows_update AFTER UPDATE ON property_year_income
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_rows();
DROP TRIGGER IF EXISTS owner_year_income_rows_delete ON property_year_income;
CREATE TRIGGER owner_year_income_rows_delete AFTER DELETE ON property_year_income
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_rows();

DROP TRIGGER IF EXISTS owner_year_income_property_insert ON properties;
CREATE TRIGGER owner_year_income_property_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_property();
DROP TRIGGER IF EXISTS owner_year_income_property_update ON properties;
CREATE TRIGGER owner_year_income_property_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_property();
DROP TRIGGER IF EXISTS owner_year_income_property_delete ON properties;
CREATE TRIGGER owner_year_income_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_year_income_on_property();
