-- Each landlord contact's open-ended tenancies with rent above 0, kept beside the contact's number of
-- properties: the kept arrears rows with no end date and rent above 0 (tenancy_arrears_watch) of
-- the owner's properties that name the contact. The property manager's rent roll sizes each
-- contact's run from it on a page after the first, and reads only the few rows whose count depends
-- on the day (those with an end date or that may owe) instead of every running tenancy of the
-- owner. Per-statement triggers: a statement moves each (owner, contact) row once, by the
-- difference it made, and only when it made one.
ALTER TABLE owner_contact_property_counts ADD COLUMN IF NOT EXISTS open_rent_tenancies BIGINT NOT NULL DEFAULT 0;

-- The differences of a statement's rows per owner and contact.
CREATE OR REPLACE FUNCTION owner_contact_open_rent_move(ows UUID[], cs UUID[], n BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_contact_property_counts AS k (owner_id, landlord_contact_id, properties, open_rent_tenancies)
    SELECT g.ow, g.c, 0, SUM(g.n)::bigint FROM unnest(ows, cs, n) AS g(ow, c, n)
    WHERE g.c IS NOT NULL
    GROUP BY g.ow, g.c HAVING SUM(g.n) <> 0 ORDER BY g.ow, g.c
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = k.open_rent_tenancies + EXCLUDED.open_rent_tenancies;
END
$$;

-- Kept arrears rows: +1 each counted row added, -1 each taken away, on the contact its property
-- names; an update that changes nothing counted of a row (most do: a payment moves only its
-- settled-until bound) moves nothing.
CREATE OR REPLACE FUNCTION owner_contact_open_rent_on_watch() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    cs UUID[];
    n BIGINT[];
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT array_agg(b.owner_id), array_agg(p.landlord_contact_id), array_agg(-1::bigint) INTO ows, cs, n
        FROM removed b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id
        WHERE b.end_date IS NULL AND b.rent_positive AND p.landlord_contact_id IS NOT NULL;
    ELSIF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(p.landlord_contact_id), array_agg(1::bigint) INTO ows, cs, n
        FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
        WHERE a.end_date IS NULL AND a.rent_positive AND p.landlord_contact_id IS NOT NULL;
    ELSE
        SELECT array_agg(c.owner_id), array_agg(c.contact), array_agg(c.n) INTO ows, cs, n FROM (
            SELECT a.owner_id, p.landlord_contact_id AS contact, 1::bigint AS n
            FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
            WHERE a.end_date IS NULL AND a.rent_positive AND p.landlord_contact_id IS NOT NULL AND NOT EXISTS (SELECT 1
                FROM removed b WHERE b.tenancy_id = a.tenancy_id AND b.owner_id = a.owner_id AND b.property_id = a.property_id
                AND b.end_date IS NULL AND b.rent_positive)
            UNION ALL
            SELECT b.owner_id, p.landlord_contact_id, -1::bigint
            FROM removed b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id
            WHERE b.end_date IS NULL AND b.rent_positive AND p.landlord_contact_id IS NOT NULL AND NOT EXISTS (SELECT 1
                FROM added a WHERE a.tenancy_id = b.tenancy_id AND a.owner_id = b.owner_id AND a.property_id = b.property_id
                AND a.end_date IS NULL AND a.rent_positive)) c;
    END IF;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_contact_open_rent_move(ows, cs, n);
    RETURN NULL;
END
$$;

-- Properties: one that comes or goes with a contact, or moves to another contact or owner, moves
-- its counted rows with it.
CREATE OR REPLACE FUNCTION owner_contact_open_rent_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    cs UUID[];
    n BIGINT[];
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT array_agg(b.owner_id), array_agg(b.landlord_contact_id), array_agg(-c.n) INTO ows, cs, n
        FROM removed b CROSS JOIN LATERAL (SELECT COUNT(*)::bigint AS n FROM tenancy_arrears_watch w WHERE w.property_id = b.id
            AND w.owner_id = b.owner_id AND w.end_date IS NULL AND w.rent_positive) c
        WHERE b.landlord_contact_id IS NOT NULL AND c.n > 0;
    ELSIF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(a.landlord_contact_id), array_agg(c.n) INTO ows, cs, n
        FROM added a CROSS JOIN LATERAL (SELECT COUNT(*)::bigint AS n FROM tenancy_arrears_watch w WHERE w.property_id = a.id
            AND w.owner_id = a.owner_id AND w.end_date IS NULL AND w.rent_positive) c
        WHERE a.landlord_contact_id IS NOT NULL AND c.n > 0;
    ELSE
        SELECT array_agg(m.owner_id), array_agg(m.contact), array_agg(m.n) INTO ows, cs, n FROM (
            SELECT a.owner_id, a.landlord_contact_id AS contact, c.n
            FROM added a JOIN removed b ON b.id = a.id CROSS JOIN LATERAL (SELECT COUNT(*)::bigint AS n FROM
                tenancy_arrears_watch w WHERE w.property_id = a.id AND w.owner_id = a.owner_id AND w.end_date IS NULL
                AND w.rent_positive) c
            WHERE a.landlord_contact_id IS NOT NULL AND (a.owner_id, a.landlord_contact_id) IS DISTINCT FROM
                (b.owner_id, b.landlord_contact_id) AND c.n > 0
            UNION ALL
            SELECT b.owner_id, b.landlord_contact_id, -c.n
            FROM removed b JOIN added a ON a.id = b.id CROSS JOIN LATERAL (SELECT COUNT(*)::bigint AS n FROM
                tenancy_arrears_watch w WHERE w.property_id = b.id AND w.owner_id = b.owner_id AND w.end_date IS NULL
                AND w.rent_positive) c
            WHERE b.landlord_contact_id IS NOT NULL AND (a.owner_id, a.landlord_contact_id) IS DISTINCT FROM
                (b.owner_id, b.landlord_contact_id) AND c.n > 0) m;
    END IF;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_contact_open_rent_move(ows, cs, n);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
SELECT w.owner_id, p.landlord_contact_id, 0, COUNT(*) FROM tenancy_arrears_watch w
JOIN properties p ON p.id = w.property_id AND p.owner_id = w.owner_id
WHERE w.end_date IS NULL AND w.rent_positive AND p.landlord_contact_id IS NOT NULL
GROUP BY w.owner_id, p.landlord_contact_id
ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = EXCLUDED.open_rent_tenancies;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_insert ON tenancy_arrears_watch;
CREATE TRIGGER owner_contact_open_rent_watch_insert AFTER INSERT ON tenancy_arrears_watch
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_watch();
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_delete ON tenancy_arrears_watch;
CREATE TRIGGER owner_contact_open_rent_watch_delete AFTER DELETE ON tenancy_arrears_watch
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_watch();
DROP TRIGGER IF EXISTS owner_contact_open_rent_watch_update ON tenancy_arrears_watch;
CREATE TRIGGER owner_contact_open_rent_watch_update AFTER UPDATE ON tenancy_arrears_watch
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_watch();
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_insert ON properties;
CREATE TRIGGER owner_contact_open_rent_property_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_property();
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_delete ON properties;
CREATE TRIGGER owner_contact_open_rent_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_property();
DROP TRIGGER IF EXISTS owner_contact_open_rent_property_update ON properties;
CREATE TRIGGER owner_contact_open_rent_property_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_contact_open_rent_on_property();
