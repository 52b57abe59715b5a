-- The owner's scheduled inspections by date: the home page's upcoming inspections read their first
-- ten from today on, instead of every inspection of the owner from the first (a large portfolio
-- keeps years of them).
CREATE INDEX IF NOT EXISTS idx_inspections_owner_scheduled ON inspections (owner_id, inspection_date, id)
    WHERE status = 'scheduled';
