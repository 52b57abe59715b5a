-- A tenant's edit page asks whether the tenant is on a current tenancy, and deleting a tenant asks
-- whether any row still names it. These indexes answer both from the tenant's own rows instead of
-- walking every tenancy, document and reminder of the owner.
CREATE INDEX IF NOT EXISTS idx_tenancies_tenant_owner ON tenancies (tenant_id, owner_id, end_date);
CREATE INDEX IF NOT EXISTS idx_documents_tenant_owner ON documents (tenant_id, owner_id);
CREATE INDEX IF NOT EXISTS idx_reminders_tenant_owner ON reminders (tenant_id, owner_id);
CREATE INDEX IF NOT EXISTS idx_inbound_emails_tenant_owner ON inbound_emails (tenant_id, owner_id);
