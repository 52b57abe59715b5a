-- The owner's lists read one page at a time in their own order: tenancies newest first (the list
-- page) and by start date (the JSON list), properties newest first (the JSON list). Each index
-- serves the page straight from the owner's range instead of sorting every row of the owner.
CREATE INDEX IF NOT EXISTS idx_tenancies_owner_created ON tenancies (owner_id, created_at DESC, id);
CREATE INDEX IF NOT EXISTS idx_tenancies_owner_start ON tenancies (owner_id, start_date DESC, id);
CREATE INDEX IF NOT EXISTS idx_properties_owner_created ON properties (owner_id, created_at DESC, id);
