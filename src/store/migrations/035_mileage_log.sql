-- Distance of properties from base and the mileage rate of accounts.

ALTER TABLE properties ADD COLUMN km_from_base INTEGER;
ALTER TABLE owners ADD COLUMN mileage_rate_cents_per_km INTEGER NOT NULL DEFAULT 104;
