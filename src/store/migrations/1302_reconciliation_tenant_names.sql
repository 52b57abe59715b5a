-- The kept reconciliation report keeps each tenancy's tenant names with its line (its own tenant
-- first, then its co-tenants by name), so that the report's download reads its lines alone rather
-- than looking each tenancy and its tenants up again (at 2,000 tenancies those look-ups read more
-- pages than a reader's cache holds, and the download cost more than its rows). The report is then
-- also stale after a write to what the names are read from: a tenancy's own tenant, a tenant's
-- name or owner, a tenant that goes, and the tenancies' lists of tenants. The reports kept before
-- have no names: each is worked again.
ALTER TABLE owner_reconciliation_lines ADD COLUMN tenant_names TEXT NOT NULL DEFAULT '';

INSERT INTO owner_reconciliation_stale (owner_id)
SELECT r.owner_id FROM owner_reconciliation r WHERE r.owner_id IS NOT NULL
ON CONFLICT (owner_id) DO NOTHING;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenancy_tenant AFTER UPDATE OF tenant_id ON tenancies
WHEN OLD.tenant_id IS NOT NEW.tenant_id
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenant_take AFTER DELETE ON tenants
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

-- A tenant's form saves every field: only a change of its name or owner marks the report.
CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenant_change AFTER UPDATE OF owner_id, full_name ON tenants
WHEN OLD.owner_id IS NOT NEW.owner_id OR OLD.full_name IS NOT NEW.full_name
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_listed_add AFTER INSERT ON tenancy_tenants
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_listed_take AFTER DELETE ON tenancy_tenants
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_listed_change AFTER UPDATE OF tenancy_id, tenant_id, owner_id ON tenancy_tenants
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;
