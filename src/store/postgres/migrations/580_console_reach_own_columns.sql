-- The property manager's console reads the manager's own properties in reach from the owner's
-- reach index (owner, landlord contact, managed flag, id): it now holds their jurisdiction and
-- address too, so those rows are read from the index alone instead of each being looked up.
DROP INDEX IF EXISTS idx_properties_owner_reach;
CREATE INDEX IF NOT EXISTS idx_properties_owner_reach ON properties
    (owner_id, landlord_contact_id, is_pm_managed, id, country, state, address_line1, city);
