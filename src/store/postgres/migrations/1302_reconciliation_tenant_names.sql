-- The kept reconciliation report keeps each tenancy's tenant names with its line (its own tenant
-- first, then its co-tenants by name), so that the report's download reads its lines alone rather
-- than looking each tenancy and its tenants up again. The report is then also stale after a write
-- to what the names are read from: a tenancy's own tenant, a tenant's name or owner, a tenant that
-- goes, and the tenancies' lists of tenants. The reports kept before have no names: each is worked
-- again.
ALTER TABLE owner_reconciliation_lines ADD COLUMN IF NOT EXISTS tenant_names TEXT NOT NULL DEFAULT '';

-- The reports already kept, read and marked past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_reconciliation_stale (owner_id)
SELECT r.owner_id FROM owner_reconciliation r WHERE r.owner_id IS NOT NULL ORDER BY r.owner_id
ON CONFLICT (owner_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_reconciliation_tenant_take ON tenants;
CREATE TRIGGER owner_reconciliation_tenant_take AFTER DELETE ON tenants
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

-- Updates mark as those of 880: row triggers on the columns the names are read from, for a row
-- whose values there differ (a tenant's form saves every field; its contact details and notes are
-- not in the report).
DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_tenant ON tenancies;
CREATE TRIGGER owner_reconciliation_tenancy_tenant
    AFTER UPDATE OF tenant_id ON tenancies
    FOR EACH ROW
    WHEN (OLD.tenant_id IS DISTINCT FROM NEW.tenant_id)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_tenant_change ON tenants;
CREATE TRIGGER owner_reconciliation_tenant_change
    AFTER UPDATE OF owner_id, full_name ON tenants
    FOR EACH ROW
    WHEN (OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.full_name IS DISTINCT FROM NEW.full_name)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_listed_add ON tenancy_tenants;
CREATE TRIGGER owner_reconciliation_listed_add AFTER INSERT ON tenancy_tenants
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_listed_take ON tenancy_tenants;
CREATE TRIGGER owner_reconciliation_listed_take AFTER DELETE ON tenancy_tenants
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_listed_change ON tenancy_tenants;
CREATE TRIGGER owner_reconciliation_listed_change
    AFTER UPDATE OF tenancy_id, tenant_id, owner_id ON tenancy_tenants
    FOR EACH ROW
    WHEN (OLD.tenancy_id IS DISTINCT FROM NEW.tenancy_id OR OLD.tenant_id IS DISTINCT FROM NEW.tenant_id
          OR OLD.owner_id IS DISTINCT FROM NEW.owner_id)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();
