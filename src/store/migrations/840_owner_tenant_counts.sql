-- The number of each owner's tenants, kept beside the owner's property and tenancy counts, so that
-- the tenant list shows "of N" from one row instead of counting the owner's tenants (20,000 index
-- entries on a large portfolio). The triggers move the count by one for each tenant that comes or
-- goes, or moves to another owner (a property's transfer takes its tenants along).
ALTER TABLE owner_record_counts ADD COLUMN tenants INTEGER NOT NULL DEFAULT 0;

INSERT INTO owner_record_counts (owner_id, tenants)
SELECT o.id, COUNT(*) FROM owners o JOIN tenants n ON n.owner_id = o.id WHERE o.id IS NOT NULL GROUP BY o.id
ON CONFLICT (owner_id) DO UPDATE SET tenants = excluded.tenants;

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
WHEN OLD.owner_id <> NEW.owner_id
BEGIN
    UPDATE owner_record_counts SET tenants = tenants - 1 WHERE owner_id = OLD.owner_id;
    INSERT INTO owner_record_counts (owner_id, tenants) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET tenants = tenants + 1;
END;
