-- The number of each owner's properties under each landlord contact id the properties name, kept so
-- that the property manager's portfolio sizes its runs (the properties under the manager's own
-- contacts, and those naming any contact) and each contact's card from a row a contact instead of
-- counting the manager's properties (2,000 index entries on a large portfolio, twice). A property
-- naming no contact is not counted; a contact without a row has none. Per-statement triggers: a
-- statement moves each (owner, contact) row once, by the difference it made, and only when it
-- made one.
CREATE TABLE IF NOT EXISTS owner_contact_property_counts (
    owner_id            UUID NOT NULL,
    landlord_contact_id UUID NOT NULL,
    properties          BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, landlord_contact_id)
);

ALTER TABLE owner_contact_property_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_contact_property_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_contact_property_counts_owner ON owner_contact_property_counts;

CREATE POLICY owner_contact_property_counts_owner ON owner_contact_property_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_contact_property_counts_admin ON owner_contact_property_counts;

CREATE POLICY owner_contact_property_counts_admin ON owner_contact_property_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The differences of a statement's rows (+1 each property that came with a contact, -1 each that
-- went), per owner and contact.
CREATE OR REPLACE FUNCTION owner_contact_property_counts_move(ows UUID[], cs UUID[], n INT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_contact_property_counts AS k (owner_id, landlord_contact_id, properties)
    SELECT g.ow, g.c, SUM(g.n)::bigint FROM unnest(ows, cs, n) AS g(ow, c, n)
    WHERE g.c IS NOT NULL
    GROUP BY g.ow, g.c HAVING SUM(g.n) <> 0 ORDER BY g.ow, g.c
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET properties = k.properties + EXCLUDED.properties;
END
$$;

CREATE OR REPLACE FUNCTION owner_contact_property_counts_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    cs UUID[];
BEGIN
    SELECT array_agg(a.owner_id), array_agg(a.landlord_contact_id) INTO ows, cs FROM added a
    WHERE a.landlord_contact_id IS NOT NULL;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_contact_property_counts_move(ows, cs, array_fill(1, ARRAY[cardinality(ows)]));
    RETURN NULL;
END
$$;

-- A property that goes: its (owner, contact) row.
CREATE OR REPLACE FUNCTION owner_contact_property_counts_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE owner_contact_property_counts k SET properties = k.properties - g.n
    FROM (SELECT r.owner_id, r.landlord_contact_id, COUNT(*) AS n FROM removed r
          WHERE r.landlord_contact_id IS NOT NULL GROUP BY r.owner_id, r.landlord_contact_id) g
    WHERE k.owner_id = g.owner_id AND k.landlord_contact_id = g.landlord_contact_id;
    RETURN NULL;
END
$$;

-- An update: each row's new owner and contact in, its old ones out (a property that keeps both
-- moves nothing).
CREATE OR REPLACE FUNCTION owner_contact_property_counts_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    cs UUID[];
    n INT[];
BEGIN
    SELECT array_agg(c.owner_id), array_agg(c.landlord_contact_id), array_agg(c.n) INTO ows, cs, n FROM (
        SELECT a.owner_id, a.landlord_contact_id, 1 AS n FROM added a WHERE a.landlord_contact_id IS NOT NULL
        UNION ALL
        SELECT b.owner_id, b.landlord_contact_id, -1 FROM removed b WHERE b.landlord_contact_id IS NOT NULL) c;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_contact_property_counts_move(ows, cs, n);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties)
SELECT p.owner_id, p.landlord_contact_id, COUNT(*) FROM properties p
WHERE p.landlord_contact_id IS NOT NULL GROUP BY p.owner_id, p.landlord_contact_id
ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET properties = EXCLUDED.properties;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_contact_property_counts_insert ON properties;
CREATE TRIGGER owner_contact_property_counts_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_property_counts_on_insert();
DROP TRIGGER IF EXISTS owner_contact_property_counts_delete ON properties;
CREATE TRIGGER owner_contact_property_counts_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_property_counts_on_delete();
DROP TRIGGER IF EXISTS owner_contact_property_counts_update ON properties;
CREATE TRIGGER owner_contact_property_counts_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_property_counts_on_update();
