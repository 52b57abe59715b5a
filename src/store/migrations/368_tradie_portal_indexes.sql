-- The tradesperson's job portal: the address-book entries that carry a profile's e-mail address
-- (compared lower-cased) and the requests assigned to them.
CREATE INDEX IF NOT EXISTS idx_tradies_email_lower ON tradies (lower(email)) WHERE email IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_maintenance_assigned_tradie ON maintenance_requests (assigned_tradie_id)
    WHERE assigned_tradie_id IS NOT NULL;
