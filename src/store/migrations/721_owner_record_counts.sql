-- The number of each owner's properties and tenancies, kept so that the operator console's account
-- page reads one row instead of counting the owner's rows (20,000 tenancy index entries on a large
-- portfolio). An owner without a row has none. The triggers move a count by one for each row that
-- comes or goes, or moves to another owner.
CREATE TABLE IF NOT EXISTS owner_record_counts (
    owner_id   TEXT NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    properties INTEGER NOT NULL DEFAULT 0,
    tenancies  INTEGER NOT NULL DEFAULT 0
);

INSERT INTO owner_record_counts (owner_id, properties, tenancies)
SELECT o.id, (SELECT COUNT(*) FROM properties p WHERE p.owner_id = o.id), (SELECT COUNT(*) FROM tenancies t WHERE t.owner_id = o.id)
FROM owners o
WHERE EXISTS (SELECT 1 FROM properties p WHERE p.owner_id = o.id) OR EXISTS (SELECT 1 FROM tenancies t WHERE t.owner_id = o.id);

-- The operator's page lists an owner's properties in the order they were added, ties by id.
CREATE INDEX IF NOT EXISTS idx_properties_owner_added ON properties (owner_id, created_at, id);

CREATE TRIGGER IF NOT EXISTS owner_record_counts_property_insert
AFTER INSERT ON properties
BEGIN
    INSERT INTO owner_record_counts (owner_id, properties) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET properties = properties + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_property_delete
AFTER DELETE ON properties
BEGIN
    UPDATE owner_record_counts SET properties = properties - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_property_update
AFTER UPDATE OF owner_id ON properties
WHEN OLD.owner_id <> NEW.owner_id
BEGIN
    UPDATE owner_record_counts SET properties = properties - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_record_counts (owner_id, properties) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET properties = properties + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenancy_insert
AFTER INSERT ON tenancies
BEGIN
    INSERT INTO owner_record_counts (owner_id, tenancies) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenancies = tenancies + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenancy_delete
AFTER DELETE ON tenancies
BEGIN
    UPDATE owner_record_counts SET tenancies = tenancies - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenancy_update
AFTER UPDATE OF owner_id ON tenancies
WHEN OLD.owner_id <> NEW.owner_id
BEGIN
    UPDATE owner_record_counts SET tenancies = tenancies - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_record_counts (owner_id, tenancies) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenancies = tenancies + 1;
END;
