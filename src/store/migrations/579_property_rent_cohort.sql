-- The property page compares the property's rent with the current rents of every account's
-- properties of its city, type and bedrooms: those properties are found by this index instead of
-- by reading every property.
CREATE INDEX IF NOT EXISTS idx_properties_rent_cohort ON properties (city, property_type, bedrooms);
