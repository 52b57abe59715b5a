-- The console's overview counts the properties with a running tenancy: the owner's open-ended kept
-- arrears rows by property give them in property order from this narrow index (each property
-- counted once without sorting), and tell a property with a future end date whether it has an open
-- tenancy as well.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_property ON tenancy_arrears_watch (owner_id, end_date, property_id);
