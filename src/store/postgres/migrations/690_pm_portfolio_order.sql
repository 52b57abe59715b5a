-- The manager's portfolio page is read in its own order, a page at a time: contacts by name, each
-- contact's properties by address. These indexes give that order, so a page reads its own rows
-- rather than sorting the whole portfolio. The listing page reads the manager's managed
-- properties alone.
CREATE INDEX IF NOT EXISTS idx_landlord_contacts_owner_name ON landlord_contacts (owner_id, name, id);
CREATE INDEX IF NOT EXISTS idx_properties_owner_contact_address ON properties (owner_id, landlord_contact_id, address_line1, id);
CREATE INDEX IF NOT EXISTS idx_properties_owner_pm_managed ON properties (owner_id, is_pm_managed);
