-- Car parks, values, valuation, land, enrichment, contact, management and listing columns of properties.

ALTER TABLE properties ADD COLUMN IF NOT EXISTS carparks INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS country TEXT NOT NULL DEFAULT 'NZ';

ALTER TABLE properties ADD COLUMN IF NOT EXISTS estimated_value_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS capital_value_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS land_value_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS improvement_value_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS annual_rates_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS valuation_date DATE;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS land_area_sqm DOUBLE PRECISION;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS floor_area_sqm DOUBLE PRECISION;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS title_number TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS legal_description TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS land_use TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS valuation_number TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS territorial_authority TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS enrichment_source TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS enrichment_updated_at TIMESTAMPTZ;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS linz_address_id BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS landlord_contact_id UUID;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS is_pm_managed BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS listing_status TEXT NOT NULL DEFAULT 'unlisted';

ALTER TABLE properties ADD COLUMN IF NOT EXISTS listing_asking_rent_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS listing_available_date DATE;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS listing_description TEXT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS listing_slug TEXT;
