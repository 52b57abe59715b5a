-- Car parks, values, valuation, land, enrichment, contact, management and listing columns of properties.

ALTER TABLE properties ADD COLUMN carparks INTEGER;
ALTER TABLE properties ADD COLUMN country TEXT NOT NULL DEFAULT 'NZ';
ALTER TABLE properties ADD COLUMN estimated_value_cents INTEGER;
ALTER TABLE properties ADD COLUMN capital_value_cents INTEGER;
ALTER TABLE properties ADD COLUMN land_value_cents INTEGER;
ALTER TABLE properties ADD COLUMN improvement_value_cents INTEGER;
ALTER TABLE properties ADD COLUMN annual_rates_cents INTEGER;
ALTER TABLE properties ADD COLUMN valuation_date TEXT;
ALTER TABLE properties ADD COLUMN land_area_sqm REAL;
ALTER TABLE properties ADD COLUMN floor_area_sqm REAL;
ALTER TABLE properties ADD COLUMN title_number TEXT;
ALTER TABLE properties ADD COLUMN legal_description TEXT;
ALTER TABLE properties ADD COLUMN land_use TEXT;
ALTER TABLE properties ADD COLUMN valuation_number TEXT;
ALTER TABLE properties ADD COLUMN territorial_authority TEXT;
ALTER TABLE properties ADD COLUMN enrichment_source TEXT;
ALTER TABLE properties ADD COLUMN enrichment_updated_at TEXT;
ALTER TABLE properties ADD COLUMN linz_address_id INTEGER;
ALTER TABLE properties ADD COLUMN landlord_contact_id TEXT;
ALTER TABLE properties ADD COLUMN is_pm_managed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE properties ADD COLUMN listing_status TEXT NOT NULL DEFAULT 'unlisted';
ALTER TABLE properties ADD COLUMN listing_asking_rent_cents INTEGER;
ALTER TABLE properties ADD COLUMN listing_available_date TEXT;
ALTER TABLE properties ADD COLUMN listing_description TEXT;
ALTER TABLE properties ADD COLUMN listing_slug TEXT;
