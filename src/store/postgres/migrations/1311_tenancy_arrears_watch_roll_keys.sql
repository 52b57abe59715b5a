-- Each kept arrears row also keeps where its tenancy comes in the manager's roll order: its
-- property's landlord contact (the contact's id and name, none when the property names no contact
-- of its own account) and the property's address as the pages show it (address line, ", ", city),
-- in byte order as the pages sort them; and its property's address line (in the column's own
-- collation), the order of the owner's tenancies in arrears. The rows that owe by their kept
-- figures are then read in either order from one index of the owner and a page stops once it has
-- its rows, instead of reading every row that may owe with its property and sorting them. Copies only, kept by triggers on the
-- kept row itself (its property), on the properties (address, city, contact) and on the landlord
-- contacts (a rename, a removal).
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS landlord_contact_id UUID;
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS landlord_name TEXT COLLATE "C";
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS property_address TEXT COLLATE "C" NOT NULL DEFAULT '';
ALTER TABLE tenancy_arrears_watch ADD COLUMN IF NOT EXISTS property_line TEXT NOT NULL DEFAULT '';

-- The keys of a row of the owner `ow` on the property `pr`.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_roll_keys_of(ow UUID, pr UUID, OUT contact_id UUID, OUT contact_name TEXT,
    OUT address TEXT, OUT line TEXT)
LANGUAGE plpgsql STABLE AS $$
BEGIN
    SELECT c.id, c.name INTO contact_id, contact_name FROM properties p JOIN landlord_contacts c
        ON c.id = p.landlord_contact_id AND c.owner_id = p.owner_id WHERE p.id = pr AND p.owner_id = ow;
    address := COALESCE((SELECT p.address_line1 || ', ' || p.city FROM properties p WHERE p.id = pr AND p.owner_id = ow), '');
    line := COALESCE((SELECT p.address_line1 FROM properties p WHERE p.id = pr AND p.owner_id = ow), '');
END
$$;

-- The rows already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);
UPDATE tenancy_arrears_watch w SET (landlord_contact_id, landlord_name, property_address, property_line) =
    (SELECT k.contact_id, k.contact_name, k.address, k.line FROM tenancy_arrears_watch_roll_keys_of(w.owner_id, w.property_id) k);
SELECT set_config('app.is_admin', 'false', true);

-- The owner's rows that owe by their kept figures, in roll order, and by address line.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owing_roll ON tenancy_arrears_watch
    (owner_id, landlord_name, landlord_contact_id, property_address, tenancy_id) WHERE kept_arrears_cents > 0;
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owing_line ON tenancy_arrears_watch
    (owner_id, property_line, tenancy_id) WHERE kept_arrears_cents > 0;

-- A row written or moved to another property takes that property's keys.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_roll_keys() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' OR (NEW.owner_id, NEW.property_id) IS DISTINCT FROM (OLD.owner_id, OLD.property_id) THEN
        SELECT k.contact_id, k.contact_name, k.address, k.line
        INTO NEW.landlord_contact_id, NEW.landlord_name, NEW.property_address, NEW.property_line
        FROM tenancy_arrears_watch_roll_keys_of(NEW.owner_id, NEW.property_id) k;
    END IF;
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_roll_keys ON tenancy_arrears_watch;
CREATE TRIGGER tenancy_arrears_watch_roll_keys BEFORE INSERT OR UPDATE OF owner_id, property_id ON tenancy_arrears_watch
    FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_roll_keys();

-- A property's address or contact changed: its rows (and those that named it before a move of its
-- id or owner) take the new keys; a property removed leaves its rows none.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_roll_keys_property() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        UPDATE tenancy_arrears_watch w SET (landlord_contact_id, landlord_name, property_address, property_line) =
            (NULL, NULL, '', '')
        WHERE w.property_id = OLD.id;
        RETURN NULL;
    END IF;
    IF (NEW.id, NEW.owner_id, NEW.address_line1, NEW.city, NEW.landlord_contact_id)
        IS NOT DISTINCT FROM (OLD.id, OLD.owner_id, OLD.address_line1, OLD.city, OLD.landlord_contact_id) THEN
        RETURN NULL;
    END IF;
    UPDATE tenancy_arrears_watch w SET (landlord_contact_id, landlord_name, property_address, property_line) =
        (SELECT k.contact_id, k.contact_name, k.address, k.line FROM tenancy_arrears_watch_roll_keys_of(w.owner_id, w.property_id) k)
    WHERE w.property_id IN (OLD.id, NEW.id);
    RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_roll_keys_property ON properties;
CREATE TRIGGER tenancy_arrears_watch_roll_keys_property
    AFTER DELETE OR UPDATE OF id, owner_id, address_line1, city, landlord_contact_id ON properties
    FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_roll_keys_property();

-- A landlord contact added, renamed, moved or removed: the rows of the properties that name it.
CREATE OR REPLACE FUNCTION tenancy_arrears_watch_roll_keys_contact() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND (NEW.id, NEW.owner_id, NEW.name) IS NOT DISTINCT FROM (OLD.id, OLD.owner_id, OLD.name) THEN
        RETURN NULL;
    END IF;
    UPDATE tenancy_arrears_watch w SET (landlord_contact_id, landlord_name) =
        (SELECT k.contact_id, k.contact_name FROM tenancy_arrears_watch_roll_keys_of(w.owner_id, w.property_id) k)
    WHERE w.property_id IN (SELECT p.id FROM properties p WHERE
        (TG_OP <> 'INSERT' AND p.owner_id = OLD.owner_id AND p.landlord_contact_id = OLD.id) OR
        (TG_OP <> 'DELETE' AND p.owner_id = NEW.owner_id AND p.landlord_contact_id = NEW.id));
    RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS tenancy_arrears_watch_roll_keys_contact ON landlord_contacts;
CREATE TRIGGER tenancy_arrears_watch_roll_keys_contact AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, name
    ON landlord_contacts FOR EACH ROW EXECUTE FUNCTION tenancy_arrears_watch_roll_keys_contact();
