-- Postcode and delivery point id of LINZ addresses.

ALTER TABLE linz_addresses ADD COLUMN postcode TEXT;
ALTER TABLE linz_addresses ADD COLUMN dpid INTEGER;
