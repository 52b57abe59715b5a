-- The owner's properties in address order, ties by id (the dashboard's rent statuses, the tenancy
-- pickers): with the id in the index the order is read from it, without sorting the properties
-- that share an address line after reading them.
DROP INDEX IF EXISTS idx_properties_owner_address;
CREATE INDEX IF NOT EXISTS idx_properties_owner_address ON properties (owner_id, address_line1, id);
