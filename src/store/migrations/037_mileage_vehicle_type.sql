-- Vehicle type of mileage claims.

ALTER TABLE owners ADD COLUMN vehicle_type TEXT;
