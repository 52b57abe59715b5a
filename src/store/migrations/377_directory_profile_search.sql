-- The property-manager directory: a city's visible offices, most listings first. (The search's
-- fold, tb_fold, is a function of the SQLite store here.)
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_city_visible ON public_pm_profiles (city_slug, listing_count DESC)
    WHERE kind = 'office' AND opted_out_at IS NULL AND hidden = false;
