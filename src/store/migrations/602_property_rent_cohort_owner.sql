-- The property page counts its cohort's current tenancies (beside the figures it reads from the
-- first properties of the cohort): with the owner in the cohort index, that count joins the
-- tenancy and rent schedule indexes from this index alone, without reading a property row. It
-- replaces the cohort index without the owner, whose columns lead it.
DROP INDEX IF EXISTS idx_properties_rent_cohort_id;
CREATE INDEX IF NOT EXISTS idx_properties_rent_cohort_id ON properties (city, property_type, bedrooms, id, owner_id);
