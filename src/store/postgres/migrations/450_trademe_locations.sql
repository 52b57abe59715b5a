-- The listing site's places, one copy for every account: a row per suburb with its district and
-- region, a row per district without suburbs, a row per region without districts. The operator's
-- reload replaces the whole content; the pickers read a region's districts and a district's suburbs.
-- No owner column: read and written in the operator's scope only.

CREATE TABLE IF NOT EXISTS trademe_locations (
    region_id     INTEGER NOT NULL,
    region_name   TEXT NOT NULL,
    district_id   INTEGER,
    district_name TEXT,
    suburb_id     INTEGER,
    suburb_name   TEXT
);
CREATE INDEX IF NOT EXISTS idx_trademe_locations_region ON trademe_locations (region_id);
CREATE INDEX IF NOT EXISTS idx_trademe_locations_district ON trademe_locations (district_id);

ALTER TABLE trademe_locations ENABLE ROW LEVEL SECURITY;

ALTER TABLE trademe_locations FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS trademe_locations_admin ON trademe_locations;

CREATE POLICY trademe_locations_admin ON trademe_locations
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
