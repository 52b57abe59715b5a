-- Each kept arrears row also keeps where its tenancy comes in the manager's roll order: its
-- property's landlord contact (the contact's id and name, none when the property names no contact
-- of its own account) and the property's address as the pages show it (address line, ", ", city);
-- and its property's address line, the order of the owner's tenancies in arrears. The rows that
-- owe by their kept figures are then read in either order from one index of the owner and a page
-- stops once it has its rows, instead of reading every row that may owe with its property and
-- sorting them. Copies only, kept by triggers on the kept row itself (its property),
-- on the properties (address, city, contact) and on the landlord contacts (a rename, a removal).
ALTER TABLE tenancy_arrears_watch ADD COLUMN landlord_contact_id TEXT;
ALTER TABLE tenancy_arrears_watch ADD COLUMN landlord_name TEXT;
ALTER TABLE tenancy_arrears_watch ADD COLUMN property_address TEXT NOT NULL DEFAULT '';
ALTER TABLE tenancy_arrears_watch ADD COLUMN property_line TEXT NOT NULL DEFAULT '';

UPDATE tenancy_arrears_watch SET
    landlord_contact_id = (SELECT c.id FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
        AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id),
    landlord_name = (SELECT c.name FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
        AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id),
    property_address = COALESCE((SELECT p.address_line1 || ', ' || p.city FROM properties p
        WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id), ''),
    property_line = COALESCE((SELECT p.address_line1 FROM properties p WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id), '');

-- The owner's rows that owe by their kept figures, in roll order, and by address line.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owing_roll ON tenancy_arrears_watch
    (owner_id, landlord_name, landlord_contact_id, property_address, tenancy_id) WHERE kept_arrears_cents > 0;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owing_line ON tenancy_arrears_watch
    (owner_id, property_line, tenancy_id) WHERE kept_arrears_cents > 0;

-- A row written or moved to another property takes that property's keys (the tenancies' triggers
-- write every column of a row again: only a move changes them).
CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_insert AFTER INSERT ON tenancy_arrears_watch BEGIN
    UPDATE tenancy_arrears_watch SET
        landlord_contact_id = (SELECT c.id FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id),
        landlord_name = (SELECT c.name FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id),
        property_address = COALESCE((SELECT p.address_line1 || ', ' || p.city FROM properties p
            WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id), ''),
        property_line = COALESCE((SELECT p.address_line1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id), '')
    WHERE tenancy_id = NEW.tenancy_id;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_move
AFTER UPDATE OF owner_id, property_id ON tenancy_arrears_watch
WHEN NEW.owner_id IS NOT OLD.owner_id OR NEW.property_id IS NOT OLD.property_id BEGIN
    UPDATE tenancy_arrears_watch SET
        landlord_contact_id = (SELECT c.id FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id),
        landlord_name = (SELECT c.name FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id),
        property_address = COALESCE((SELECT p.address_line1 || ', ' || p.city FROM properties p
            WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id), ''),
        property_line = COALESCE((SELECT p.address_line1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id), '')
    WHERE tenancy_id = NEW.tenancy_id;
END;

-- A property's address or contact changed: its rows (and those that named it before a move of its
-- id or owner) take the new keys; a property removed leaves its rows none.
CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_property
AFTER UPDATE OF id, owner_id, address_line1, city, landlord_contact_id ON properties
WHEN NEW.id IS NOT OLD.id OR NEW.owner_id IS NOT OLD.owner_id OR NEW.address_line1 IS NOT OLD.address_line1
    OR NEW.city IS NOT OLD.city OR NEW.landlord_contact_id IS NOT OLD.landlord_contact_id BEGIN
    UPDATE tenancy_arrears_watch SET
        landlord_contact_id = (SELECT c.id FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id),
        landlord_name = (SELECT c.name FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id),
        property_address = COALESCE((SELECT p.address_line1 || ', ' || p.city FROM properties p
            WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id), ''),
        property_line = COALESCE((SELECT p.address_line1 FROM properties p WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id), '')
    WHERE tenancy_arrears_watch.property_id IN (OLD.id, NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_property_take AFTER DELETE ON properties BEGIN
    UPDATE tenancy_arrears_watch SET landlord_contact_id = NULL, landlord_name = NULL, property_address = '', property_line = ''
    WHERE tenancy_arrears_watch.property_id = OLD.id;
END;

-- A landlord contact renamed, moved or removed: the rows of the properties that name it.
CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_contact
AFTER UPDATE OF id, owner_id, name ON landlord_contacts
WHEN NEW.id IS NOT OLD.id OR NEW.owner_id IS NOT OLD.owner_id OR NEW.name IS NOT OLD.name BEGIN
    UPDATE tenancy_arrears_watch SET
        landlord_contact_id = (SELECT c.id FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id),
        landlord_name = (SELECT c.name FROM properties p JOIN landlord_contacts c ON c.id = p.landlord_contact_id
            AND c.owner_id = p.owner_id WHERE p.id = tenancy_arrears_watch.property_id AND p.owner_id = tenancy_arrears_watch.owner_id)
    WHERE tenancy_arrears_watch.property_id IN (SELECT p.id FROM properties p WHERE p.owner_id IN (OLD.owner_id, NEW.owner_id)
        AND p.landlord_contact_id IN (OLD.id, NEW.id));
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_contact_add AFTER INSERT ON landlord_contacts BEGIN
    UPDATE tenancy_arrears_watch SET landlord_contact_id = NEW.id, landlord_name = NEW.name
    WHERE tenancy_arrears_watch.property_id IN (SELECT p.id FROM properties p WHERE p.owner_id = NEW.owner_id
        AND p.landlord_contact_id = NEW.id) AND tenancy_arrears_watch.owner_id = NEW.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_arrears_watch_roll_keys_contact_take AFTER DELETE ON landlord_contacts BEGIN
    UPDATE tenancy_arrears_watch SET landlord_contact_id = NULL, landlord_name = NULL
    WHERE tenancy_arrears_watch.property_id IN (SELECT p.id FROM properties p WHERE p.owner_id = OLD.owner_id
        AND p.landlord_contact_id = OLD.id) AND tenancy_arrears_watch.owner_id = OLD.owner_id;
END;
