-- Vehicle type of mileage claims.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS vehicle_type TEXT;
