-- Distance of properties from base and the mileage rate of accounts.

ALTER TABLE properties ADD COLUMN IF NOT EXISTS km_from_base INTEGER;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS mileage_rate_cents_per_km INTEGER NOT NULL DEFAULT 104;
