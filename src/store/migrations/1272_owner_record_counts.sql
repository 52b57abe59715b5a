-- The number of each owner's properties, tenancies and tenants, kept again: counted on read from
-- the owner's index, each count grew with the portfolio (20,000 index entries of tenancies or
-- tenants at 2,000 properties, the most of the tenant list's and the tenancy report's time), and a
-- page that shows "of N" should cost the same at any size. An owner without a row has none. The
-- triggers move a count by one for each row that comes or goes, or moves to another owner.
CREATE TABLE IF NOT EXISTS owner_record_counts (
    owner_id   TEXT NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    properties INTEGER NOT NULL DEFAULT 0,
    tenancies  INTEGER NOT NULL DEFAULT 0,
    tenants    INTEGER NOT NULL DEFAULT 0
);

INSERT INTO owner_record_counts (owner_id, properties, tenancies, tenants)
SELECT o.id, (SELECT COUNT(*) FROM properties p WHERE p.owner_id = o.id), (SELECT COUNT(*) FROM tenancies t WHERE t.owner_id = o.id),
    (SELECT COUNT(*) FROM tenants n WHERE n.owner_id = o.id)
FROM owners o
WHERE EXISTS (SELECT 1 FROM properties p WHERE p.owner_id = o.id) OR EXISTS (SELECT 1 FROM tenancies t WHERE t.owner_id = o.id)
    OR EXISTS (SELECT 1 FROM tenants n WHERE n.owner_id = o.id)
ON CONFLICT (owner_id) DO UPDATE SET properties = excluded.properties, tenancies = excluded.tenancies, tenants = excluded.tenants;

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
WHEN OLD.owner_id IS NOT NEW.owner_id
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
WHEN OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE owner_record_counts SET tenancies = tenancies - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_record_counts (owner_id, tenancies) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenancies = tenancies + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenant_insert
AFTER INSERT ON tenants
BEGIN
    INSERT INTO owner_record_counts (owner_id, tenants) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenants = tenants + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenant_delete
AFTER DELETE ON tenants
BEGIN
    UPDATE owner_record_counts SET tenants = tenants - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_record_counts_tenant_update
AFTER UPDATE OF owner_id ON tenants
WHEN OLD.owner_id IS NOT NEW.owner_id
BEGIN
    UPDATE owner_record_counts SET tenants = tenants - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_record_counts (owner_id, tenants) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenants = tenants + 1;
END;
