-- What a tenancy's tenant names are read from, from indexes alone, with no visit to the rows: a
-- tenancy's own tenant by the tenancy's id, its listed tenants, and each tenant's name; and the
-- owner's current tenancies with their own tenant and type besides what they held (the rent roll
-- names every one of its tenancies). At 2,000 properties the rent roll and reconciliation downloads
-- each read about 3,800 pages of the file for their 2,000 rows, mostly one tenancy, tenant or listed
-- tenant row a page; from these indexes the reconciliation reads under 200 and the roll about 1,500.
CREATE INDEX IF NOT EXISTS idx_tenants_id_name ON tenants (id, owner_id, full_name);
CREATE INDEX IF NOT EXISTS idx_tenancy_tenants_listed ON tenancy_tenants (tenancy_id, owner_id, tenant_id);
CREATE INDEX IF NOT EXISTS idx_tenancies_id_tenant ON tenancies (id, owner_id, tenant_id);
DROP INDEX IF EXISTS idx_tenancies_owner_end_current;
CREATE INDEX IF NOT EXISTS idx_tenancies_owner_end_current ON tenancies
    (owner_id, end_date, property_id, id, start_date, arrears_from, activated_at, bond_amount_cents, bond_lodged,
     auto_reminders_enabled, tenant_id, tenancy_type);
