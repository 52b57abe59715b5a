-- Healthy Homes exemptions of properties: an exempt standard is kept as exempt, apart from its
-- compliance answer (which stays NULL for an exempt standard).

ALTER TABLE properties ADD COLUMN hh_heating_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE properties ADD COLUMN hh_insulation_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE properties ADD COLUMN hh_ventilation_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE properties ADD COLUMN hh_moisture_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE properties ADD COLUMN hh_draught_exempt INTEGER NOT NULL DEFAULT 0;
