-- Postcode and delivery point id of LINZ addresses.

ALTER TABLE linz_addresses ADD COLUMN IF NOT EXISTS postcode TEXT;

ALTER TABLE linz_addresses ADD COLUMN IF NOT EXISTS dpid INTEGER;
