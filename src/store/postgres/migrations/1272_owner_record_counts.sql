-- The number of each owner's properties, tenancies and tenants, kept again: counted on read from
-- the owner's index, each count grew with the portfolio (20,000 index entries of tenancies or
-- tenants at 2,000 properties, the most of the tenant list's and the tenancy report's time), and a
-- page that shows "of N" should cost the same at any size. An owner without a row has none.
-- Per-statement triggers: a statement moves each owner's row once, by the difference it made, and
-- only when it made one (an update moves only the rows whose owner it changed).
CREATE TABLE IF NOT EXISTS owner_record_counts (
    owner_id   UUID NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    properties BIGINT NOT NULL DEFAULT 0,
    tenancies  BIGINT NOT NULL DEFAULT 0,
    tenants    BIGINT NOT NULL DEFAULT 0
);

ALTER TABLE owner_record_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_record_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_record_counts_owner ON owner_record_counts;

CREATE POLICY owner_record_counts_owner ON owner_record_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_record_counts_admin ON owner_record_counts;

CREATE POLICY owner_record_counts_admin ON owner_record_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The differences of a statement's rows (+1 each row that came, -1 each that went) of the table
-- (properties, tenancies or tenants), per owner.
CREATE OR REPLACE FUNCTION owner_record_counts_move(tbl TEXT, ows UUID[], n INT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_record_counts AS k (owner_id, properties, tenancies, tenants)
    SELECT g.ow, CASE WHEN tbl = 'properties' THEN SUM(g.n) ELSE 0 END::bigint,
        CASE WHEN tbl = 'tenancies' THEN SUM(g.n) ELSE 0 END::bigint,
        CASE WHEN tbl = 'tenants' THEN SUM(g.n) ELSE 0 END::bigint
    FROM unnest(ows, n) AS g(ow, n)
    GROUP BY g.ow HAVING SUM(g.n) <> 0 ORDER BY g.ow
    ON CONFLICT (owner_id) DO UPDATE SET properties = k.properties + EXCLUDED.properties,
        tenancies = k.tenancies + EXCLUDED.tenancies, tenants = k.tenants + EXCLUDED.tenants;
END
$$;

CREATE OR REPLACE FUNCTION owner_record_counts_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
BEGIN
    SELECT array_agg(a.owner_id) INTO ows FROM added a;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_record_counts_move(TG_TABLE_NAME, ows, array_fill(1, ARRAY[cardinality(ows)]));
    RETURN NULL;
END
$$;

-- Rows that go: their owners' rows, where there is one (an owner's deletion takes its row first).
CREATE OR REPLACE FUNCTION owner_record_counts_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    p INT := CASE WHEN TG_TABLE_NAME = 'properties' THEN 1 ELSE 0 END;
    t INT := CASE WHEN TG_TABLE_NAME = 'tenancies' THEN 1 ELSE 0 END;
    n INT := CASE WHEN TG_TABLE_NAME = 'tenants' THEN 1 ELSE 0 END;
BEGIN
    UPDATE owner_record_counts k SET properties = k.properties - p * g.c, tenancies = k.tenancies - t * g.c,
        tenants = k.tenants - n * g.c
    FROM (SELECT r.owner_id, COUNT(*) AS c FROM removed r GROUP BY r.owner_id) g
    WHERE k.owner_id = g.owner_id;
    RETURN NULL;
END
$$;

-- An update: each row whose owner it changed, its new owner in and its old one out.
CREATE OR REPLACE FUNCTION owner_record_counts_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    n INT[];
BEGIN
    SELECT array_agg(c.owner_id), array_agg(c.n) INTO ows, n FROM (
        SELECT a.owner_id, 1 AS n FROM added a JOIN removed b ON b.id = a.id WHERE a.owner_id IS DISTINCT FROM b.owner_id
        UNION ALL
        SELECT b.owner_id, -1 FROM added a JOIN removed b ON b.id = a.id WHERE a.owner_id IS DISTINCT FROM b.owner_id) c;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_record_counts_move(TG_TABLE_NAME, ows, n);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_record_counts (owner_id, properties, tenancies, tenants)
SELECT o.id, (SELECT COUNT(*) FROM properties p WHERE p.owner_id = o.id), (SELECT COUNT(*) FROM tenancies t WHERE t.owner_id = o.id),
    (SELECT COUNT(*) FROM tenants n WHERE n.owner_id = o.id)
FROM owners o
WHERE EXISTS (SELECT 1 FROM properties p WHERE p.owner_id = o.id) OR EXISTS (SELECT 1 FROM tenancies t WHERE t.owner_id = o.id)
    OR EXISTS (SELECT 1 FROM tenants n WHERE n.owner_id = o.id)
ON CONFLICT (owner_id) DO UPDATE SET properties = EXCLUDED.properties, tenancies = EXCLUDED.tenancies, tenants = EXCLUDED.tenants;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_record_counts_property_insert ON properties;
CREATE TRIGGER owner_record_counts_property_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_insert();
DROP TRIGGER IF EXISTS owner_record_counts_property_delete ON properties;
CREATE TRIGGER owner_record_counts_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_delete();
DROP TRIGGER IF EXISTS owner_record_counts_property_update ON properties;
CREATE TRIGGER owner_record_counts_property_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_update();

DROP TRIGGER IF EXISTS owner_record_counts_tenancy_insert ON tenancies;
CREATE TRIGGER owner_record_counts_tenancy_insert AFTER INSERT ON tenancies
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_insert();
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_delete ON tenancies;
CREATE TRIGGER owner_record_counts_tenancy_delete AFTER DELETE ON tenancies
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_delete();
DROP TRIGGER IF EXISTS owner_record_counts_tenancy_update ON tenancies;
CREATE TRIGGER owner_record_counts_tenancy_update AFTER UPDATE ON tenancies
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_update();

DROP TRIGGER IF EXISTS owner_record_counts_tenant_insert ON tenants;
CREATE TRIGGER owner_record_counts_tenant_insert AFTER INSERT ON tenants
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_insert();
DROP TRIGGER IF EXISTS owner_record_counts_tenant_delete ON tenants;
CREATE TRIGGER owner_record_counts_tenant_delete AFTER DELETE ON tenants
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_delete();
DROP TRIGGER IF EXISTS owner_record_counts_tenant_update ON tenants;
CREATE TRIGGER owner_record_counts_tenant_update AFTER UPDATE ON tenants
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_on_update();
