-- Healthy Homes exemptions of properties: an exempt standard is kept as exempt, apart from its
-- compliance answer (which stays NULL for an exempt standard).

ALTER TABLE properties ADD COLUMN IF NOT EXISTS hh_heating_exempt BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS hh_insulation_exempt BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS hh_ventilation_exempt BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS hh_moisture_exempt BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS hh_draught_exempt BOOLEAN NOT NULL DEFAULT false;
