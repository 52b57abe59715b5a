-- Inspections: an account's list by date, a tenancy's and a property's inspections, an
-- inspection's items in order, and the one mileage expense an inspection visit records (looked up
-- by its source key).
CREATE INDEX IF NOT EXISTS idx_inspections_owner_date ON inspections (owner_id, inspection_date);
CREATE INDEX IF NOT EXISTS idx_inspections_tenancy ON inspections (tenancy_id);
CREATE INDEX IF NOT EXISTS idx_inspections_property ON inspections (property_id);
CREATE INDEX IF NOT EXISTS idx_inspection_items_inspection ON inspection_items (inspection_id, created_at);
CREATE INDEX IF NOT EXISTS idx_transactions_owner_source ON transactions (owner_id, source);
