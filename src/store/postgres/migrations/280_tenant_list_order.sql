-- The tenant list reads a page in its own order (current tenants first, then those deactivated by
-- date, each by name): the index holds that order, so a page is read from it instead of sorting
-- every tenant of the owner.
CREATE INDEX IF NOT EXISTS idx_tenants_owner_list ON tenants (owner_id, (deactivated_at IS NOT NULL), deactivated_at, full_name, id);
