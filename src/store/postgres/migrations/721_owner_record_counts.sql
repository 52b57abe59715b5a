-- The number of each owner's properties and tenancies, kept so that the operator console's account
-- page reads one row instead of counting the owner's rows (20,000 tenancy index entries on a large
-- portfolio). An owner without a row has none. Per-statement triggers: a statement moves each
-- owner's row once, by the difference it made, and only when it made one.
CREATE TABLE IF NOT EXISTS owner_record_counts (
    owner_id   UUID NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    properties BIGINT NOT NULL DEFAULT 0,
    tenancies  BIGINT NOT NULL DEFAULT 0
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

-- The operator's page lists an owner's properties in the order they were added, ties by id.
CREATE INDEX IF NOT EXISTS idx_properties_owner_added ON properties (owner_id, created_at, id);

-- The differences of a statement's rows (+1 each row that came, -1 each that went), per owner.
CREATE OR REPLACE FUNCTION owner_record_counts_move(ows UUID[], props INT[], tens INT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_record_counts AS k (owner_id, properties, tenancies)
    SELECT g.ow, SUM(g.p)::bigint, SUM(g.t)::bigint FROM unnest(ows, props, tens) AS g(ow, p, t)
    GROUP BY g.ow HAVING SUM(g.p) <> 0 OR SUM(g.t) <> 0 ORDER BY g.ow
    ON CONFLICT (owner_id) DO UPDATE SET properties = k.properties + EXCLUDED.properties,
        tenancies = k.tenancies + EXCLUDED.tenancies;
END
$$;

CREATE OR REPLACE FUNCTION owner_record_counts_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    p INT := CASE WHEN TG_TABLE_NAME = 'properties' THEN 1 ELSE 0 END;
    ows UUID[];
BEGIN
    SELECT array_agg(a.owner_id) INTO ows FROM added a;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_record_counts_move(ows, array_fill(p, ARRAY[cardinality(ows)]), array_fill(1 - p, ARRAY[cardinality(ows)]));
    RETURN NULL;
END
$$;

-- A row that goes: its owner's row, if there is one (an owner's deletion takes its row first).
CREATE OR REPLACE FUNCTION owner_record_counts_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    p INT := CASE WHEN TG_TABLE_NAME = 'properties' THEN 1 ELSE 0 END;
BEGIN
    UPDATE owner_record_counts k SET properties = k.properties - p * g.n, tenancies = k.tenancies - (1 - p) * g.n
    FROM (SELECT r.owner_id, COUNT(*) AS n FROM removed r GROUP BY r.owner_id) g
    WHERE k.owner_id = g.owner_id;
    RETURN NULL;
END
$$;

-- An update: each row's new owner in, its old one out (a row that stays with its owner moves nothing).
CREATE OR REPLACE FUNCTION owner_record_counts_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    p INT := CASE WHEN TG_TABLE_NAME = 'properties' THEN 1 ELSE 0 END;
    ows UUID[];
    n INT[];
BEGIN
    SELECT array_agg(c.owner_id), array_agg(c.n) INTO ows, n FROM (
        SELECT a.owner_id, 1 AS n FROM added a
        UNION ALL
        SELECT b.owner_id, -1 FROM removed b) c;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_record_counts_move(ows, (SELECT array_agg(x * p) FROM unnest(n) AS x),
                                     (SELECT array_agg(x * (1 - p)) FROM unnest(n) AS x));
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_record_counts (owner_id, properties, tenancies)
SELECT o.id, (SELECT COUNT(*) FROM properties p WHERE p.owner_id = o.id), (SELECT COUNT(*) FROM tenancies t WHERE t.owner_id = o.id)
FROM owners o
WHERE EXISTS (SELECT 1 FROM properties p WHERE p.owner_id = o.id) OR EXISTS (SELECT 1 FROM tenancies t WHERE t.owner_id = o.id)
ON CONFLICT (owner_id) DO UPDATE SET properties = EXCLUDED.properties, tenancies = EXCLUDED.tenancies;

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
