-- The tax summary and the P&L show a page of the account's own properties by address with their
-- city (and the P&L their rates): the owner's index by landlord contact and address holds those
-- too, so that a page is read from the index in its order, not every own property read and sorted.
DROP INDEX IF EXISTS idx_properties_owner_contact_address;
CREATE INDEX IF NOT EXISTS idx_properties_owner_contact_address
    ON properties (owner_id, landlord_contact_id, address_line1, id, city, annual_rates_cents);
