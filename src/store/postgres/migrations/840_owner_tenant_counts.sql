-- The number of each owner's tenants, kept beside the owner's property and tenancy counts, so that
-- the tenant list shows "of N" from one row instead of counting the owner's tenants (20,000 index
-- entries on a large portfolio). Per-statement triggers: a statement moves each owner's count once,
-- by the difference it made, and only when it made one (a property's transfer moves its tenants to
-- the new owner in one statement).
ALTER TABLE owner_record_counts ADD COLUMN IF NOT EXISTS tenants BIGINT NOT NULL DEFAULT 0;

-- The differences of a statement's rows (+1 each tenant that came, -1 each that went), per owner.
CREATE OR REPLACE FUNCTION owner_record_counts_move_tenants(ows UUID[], n INT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_record_counts AS k (owner_id, tenants)
    SELECT g.ow, SUM(g.n)::bigint FROM unnest(ows, n) AS g(ow, n)
    GROUP BY g.ow HAVING SUM(g.n) <> 0 ORDER BY g.ow
    ON CONFLICT (owner_id) DO UPDATE SET tenants = k.tenants + EXCLUDED.tenants;
END
$$;

CREATE OR REPLACE FUNCTION owner_record_counts_tenants_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
BEGIN
    SELECT array_agg(a.owner_id) INTO ows FROM added a;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_record_counts_move_tenants(ows, array_fill(1, ARRAY[cardinality(ows)]));
    RETURN NULL;
END
$$;

-- A tenant that goes: its owner's row, if there is one (an owner's deletion takes its row first).
CREATE OR REPLACE FUNCTION owner_record_counts_tenants_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE owner_record_counts k SET tenants = k.tenants - g.n
    FROM (SELECT r.owner_id, COUNT(*) AS n FROM removed r GROUP BY r.owner_id) g
    WHERE k.owner_id = g.owner_id;
    RETURN NULL;
END
$$;

-- An update: each row's new owner in, its old one out (a tenant that stays with its owner moves nothing).
CREATE OR REPLACE FUNCTION owner_record_counts_tenants_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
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
    PERFORM owner_record_counts_move_tenants(ows, n);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_record_counts (owner_id, tenants)
SELECT o.id, COUNT(*) FROM owners o JOIN tenants n ON n.owner_id = o.id GROUP BY o.id
ON CONFLICT (owner_id) DO UPDATE SET tenants = EXCLUDED.tenants;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_record_counts_tenant_insert ON tenants;
CREATE TRIGGER owner_record_counts_tenant_insert AFTER INSERT ON tenants
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_tenants_on_insert();
DROP TRIGGER IF EXISTS owner_record_counts_tenant_delete ON tenants;
CREATE TRIGGER owner_record_counts_tenant_delete AFTER DELETE ON tenants
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_tenants_on_delete();
DROP TRIGGER IF EXISTS owner_record_counts_tenant_update ON tenants;
CREATE TRIGGER owner_record_counts_tenant_update AFTER UPDATE ON tenants
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_record_counts_tenants_on_update();
