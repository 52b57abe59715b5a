-- The viewing form's property search reads the manager's own live properties in the order it
-- shows (city, address, id) from this index, matching and showing from its columns, and stops at
-- its limit: a text most addresses hold reads the answer's entries, not every property in reach
-- sorted (the properties assigned to the manager, few, are read by their assignments).
CREATE INDEX IF NOT EXISTS idx_properties_owner_live_city
    ON properties (owner_id, city, address_line1, id, address_line2, landlord_contact_id, is_pm_managed, archived_at)
    WHERE archived_at IS NULL;
