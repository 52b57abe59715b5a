-- The property page's rent comparison reads its cohort's properties (same city, type and bedrooms)
-- in id order up to a limit: with the id in the cohort index the read stops at the limit instead of
-- sorting the whole cohort. It replaces the cohort index without the id.
DROP INDEX IF EXISTS idx_properties_rent_cohort;
CREATE INDEX IF NOT EXISTS idx_properties_rent_cohort_id ON properties (city, property_type, bedrooms, id);
