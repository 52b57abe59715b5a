-- The number of each owner's properties under each landlord contact id the properties name, kept so
-- that the property manager's portfolio sizes its runs (the properties under the manager's own
-- contacts, and those naming any contact) and each contact's card from a row a contact instead of
-- counting the manager's properties (2,000 index entries on a large portfolio, twice). A property
-- naming no contact is not counted; a contact without a row has none. The triggers move a count by
-- one for each property that comes or goes with a contact, or moves to another owner or contact.
CREATE TABLE IF NOT EXISTS owner_contact_property_counts (
    owner_id            TEXT NOT NULL,
    landlord_contact_id TEXT NOT NULL,
    properties          INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, landlord_contact_id)
);

INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties)
SELECT p.owner_id, p.landlord_contact_id, COUNT(*) FROM properties p
WHERE p.owner_id IS NOT NULL AND p.landlord_contact_id IS NOT NULL GROUP BY p.owner_id, p.landlord_contact_id;

CREATE TRIGGER IF NOT EXISTS owner_contact_property_counts_insert
AFTER INSERT ON properties
WHEN NEW.landlord_contact_id IS NOT NULL
BEGIN
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties)
    VALUES (NEW.owner_id, NEW.landlord_contact_id, 1)
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET properties = properties + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_contact_property_counts_delete
AFTER DELETE ON properties
WHEN OLD.landlord_contact_id IS NOT NULL
BEGIN
    UPDATE owner_contact_property_counts SET properties = properties - 1
    WHERE owner_id = OLD.owner_id AND landlord_contact_id = OLD.landlord_contact_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_contact_property_counts_update
AFTER UPDATE OF owner_id, landlord_contact_id ON properties
WHEN OLD.owner_id IS NOT NEW.owner_id OR OLD.landlord_contact_id IS NOT NEW.landlord_contact_id
BEGIN
    UPDATE owner_contact_property_counts SET properties = properties - 1
    WHERE owner_id = OLD.owner_id AND landlord_contact_id = OLD.landlord_contact_id;
    INSERT INTO owner_contact_property_counts (owner_id, landlord_contact_id, properties)
    SELECT NEW.owner_id, NEW.landlord_contact_id, 1 WHERE NEW.landlord_contact_id IS NOT NULL
    ON CONFLICT (owner_id, landlord_contact_id) DO UPDATE SET properties = properties + 1;
END;
