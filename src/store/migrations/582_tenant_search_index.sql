-- The tenant list's search counts the owner's tenants whose name, e-mail or phone holds the words:
-- an index by owner holding those three is read for it instead of every tenant's row.
CREATE INDEX IF NOT EXISTS idx_tenants_owner_search ON tenants (owner_id, full_name, email, phone);
