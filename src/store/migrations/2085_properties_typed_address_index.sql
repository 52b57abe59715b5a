-- A property added is first looked for among the owner's properties of the same address (as typed,
-- or as picked from the address finder): each check read every property of the owner, as no index
-- held the address as the check compares it. The columns the expressions read end the index, so
-- that it alone answers the check.
CREATE INDEX IF NOT EXISTS idx_properties_owner_typed_address
    ON properties (owner_id, LOWER(TRIM(address_line1)), LOWER(TRIM(city)), address_line1, city)
    WHERE archived_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_properties_owner_linz_address ON properties (owner_id, linz_address_id)
    WHERE archived_at IS NULL;
