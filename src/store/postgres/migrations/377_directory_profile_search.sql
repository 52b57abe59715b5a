-- The property-manager directory: a city's visible offices, most listings first, and the search by
-- name and brand. tb_fold is the search's fold on both databases: Unicode lower case whatever the
-- database's collation ("Ōtāhuhu" and "ōtāhuhu" fold alike); trigram indexes serve its
-- LIKE '%text%' tests.
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE OR REPLACE FUNCTION tb_fold(t text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
    AS $$ SELECT lower(t COLLATE "und-x-icu") $$;
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_city_visible ON public_pm_profiles (city_slug, listing_count DESC NULLS LAST)
    WHERE kind = 'office' AND opted_out_at IS NULL AND hidden = false;
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_name_fold ON public_pm_profiles USING gin (tb_fold(name) gin_trgm_ops);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_brand_fold ON public_pm_profiles USING gin (tb_fold(brand) gin_trgm_ops);
