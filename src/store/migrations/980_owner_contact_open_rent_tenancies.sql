-- Each landlord contact's open-ended tenancies with rent above 0, kept beside the contact's number of
-- properties: the kept arrears rows with no end date and rent above 0 (tenancy_arrears_watch) of
-- the owner's properties that name the contact. The property manager's rent roll sizes each
-- contact's run from it on a page after the first, and reads only the few rows whose count depends
-- on the day (those with an end date or that may owe) instead of every running tenancy of the
-- owner. The triggers move a count by one for each kept row that comes, goes or changes, and by a
-- property's rows when the property comes or goes with a contact or moves to another.
ALTER TABLE owner_contact_property_counts ADD COLUMN open_rent_tenancies INTEGER NOT NULL DEFAULT 0;

INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
SELECT w.owner_id, p.landlord_contact_id, 0, COUNT(*) FROM tenancy_arrears_watch w
JOIN properties p ON p.id = w.property_id AND p.owner_id = w.owner_id
WHERE w.end_date IS NULL AND w.rent_positive AND p.landlord_contact_id IS NOT NULL
GROUP BY w.owner_id, p.landlord_contact_id
ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = excluded.open_rent_tenancies;

CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_watch_insert
AFTER INSERT ON tenancy_arrears_watch
WHEN NEW.end_date IS NULL AND NEW.rent_positive AND NEW.property_id IS NOT NULL
BEGIN
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
    SELECT NEW.owner_id, p.landlord_contact_id, 0, 1 FROM properties p
    WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id AND p.landlord_contact_id IS NOT NULL
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = open_rent_tenancies + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_watch_delete
AFTER DELETE ON tenancy_arrears_watch
WHEN OLD.end_date IS NULL AND OLD.rent_positive AND OLD.property_id IS NOT NULL
BEGIN
    UPDATE owner_contact_property_counts SET open_rent_tenancies = open_rent_tenancies - 1
    WHERE owner_id = OLD.owner_id AND landlord_contact_id = (SELECT p.landlord_contact_id FROM properties p
        WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
END;

-- A row that changes what is counted (an end date set or cleared, the rent going to 0 or above it,
-- another property or owner): out as it was, in as it is.
CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_watch_update
AFTER UPDATE OF owner_id, property_id, end_date, rent_positive ON tenancy_arrears_watch
WHEN (OLD.owner_id IS NOT NEW.owner_id OR OLD.property_id IS NOT NEW.property_id OR OLD.end_date IS NOT NEW.end_date
        OR OLD.rent_positive IS NOT NEW.rent_positive)
    AND ((OLD.end_date IS NULL AND OLD.rent_positive) OR (NEW.end_date IS NULL AND NEW.rent_positive))
BEGIN
    UPDATE owner_contact_property_counts SET open_rent_tenancies = open_rent_tenancies - 1
    WHERE OLD.end_date IS NULL AND OLD.rent_positive AND owner_id = OLD.owner_id AND landlord_contact_id = (
        SELECT p.landlord_contact_id FROM properties p WHERE p.id = OLD.property_id AND p.owner_id = OLD.owner_id);
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
    SELECT NEW.owner_id, p.landlord_contact_id, 0, 1 FROM properties p
    WHERE NEW.end_date IS NULL AND NEW.rent_positive AND p.id = NEW.property_id AND p.owner_id = NEW.owner_id
        AND p.landlord_contact_id IS NOT NULL
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = open_rent_tenancies + 1;
END;

-- A property that comes or goes with a contact, or moves to another contact or owner: its counted
-- rows with it.
CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_property_insert
AFTER INSERT ON properties
WHEN NEW.landlord_contact_id IS NOT NULL
BEGIN
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
    SELECT NEW.owner_id, NEW.landlord_contact_id, 0, c.n FROM (SELECT COUNT(*) AS n FROM tenancy_arrears_watch w
        WHERE w.property_id = NEW.id AND w.owner_id = NEW.owner_id AND w.end_date IS NULL AND w.rent_positive) c
    WHERE c.n > 0
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = open_rent_tenancies + excluded.open_rent_tenancies;
END;

CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_property_delete
AFTER DELETE ON properties
WHEN OLD.landlord_contact_id IS NOT NULL
BEGIN
    UPDATE owner_contact_property_counts SET open_rent_tenancies = open_rent_tenancies - (SELECT COUNT(*)
        FROM tenancy_arrears_watch w WHERE w.property_id = OLD.id AND w.owner_id = OLD.owner_id AND w.end_date IS NULL
        AND w.rent_positive)
    WHERE owner_id = OLD.owner_id AND landlord_contact_id = OLD.landlord_contact_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_contact_open_rent_property_update
AFTER UPDATE OF owner_id, landlord_contact_id ON properties
WHEN OLD.owner_id IS NOT NEW.owner_id OR OLD.landlord_contact_id IS NOT NEW.landlord_contact_id
BEGIN
    UPDATE owner_contact_property_counts SET open_rent_tenancies = open_rent_tenancies - (SELECT COUNT(*)
        FROM tenancy_arrears_watch w WHERE w.property_id = OLD.id AND w.owner_id = OLD.owner_id AND w.end_date IS NULL
        AND w.rent_positive)
    WHERE owner_id = OLD.owner_id AND landlord_contact_id = OLD.landlord_contact_id;
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties, open_rent_tenancies)
    SELECT NEW.owner_id, NEW.landlord_contact_id, 0, c.n FROM (SELECT COUNT(*) AS n FROM tenancy_arrears_watch w
        WHERE w.property_id = NEW.id AND w.owner_id = NEW.owner_id AND w.end_date IS NULL AND w.rent_positive) c
    WHERE NEW.landlord_contact_id IS NOT NULL AND c.n > 0
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET open_rent_tenancies = open_rent_tenancies + excluded.open_rent_tenancies;
END;
