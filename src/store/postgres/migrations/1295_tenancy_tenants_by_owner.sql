-- An account's listed tenants, by the account: the account archive, the account move and the purge
-- read or delete them by owner_id alone, which no index led with. Each of those read all of the
-- table's rows (40,000 at 2,000 properties) even for an account with none, such as an agent.
CREATE INDEX IF NOT EXISTS idx_tenancy_tenants_owner ON tenancy_tenants (owner_id, tenancy_id, tenant_id);
