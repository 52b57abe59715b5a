-- Maintenance requests: the sidebar badge counts an account's requests by status and the list
-- filters them by status; a tenancy's maintenance tab reads its requests by tenancy.
CREATE INDEX IF NOT EXISTS idx_maintenance_owner_status ON maintenance_requests (owner_id, status);
CREATE INDEX IF NOT EXISTS idx_maintenance_tenancy ON maintenance_requests (tenancy_id);
