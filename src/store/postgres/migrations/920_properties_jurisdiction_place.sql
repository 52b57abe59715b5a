-- Each property's jurisdiction, kept as its place in the jurisdiction registry (0 New Zealand,
-- 1 Queensland, 2 New South Wales, 3 Victoria, 4 South Australia, 5 Western Australia,
-- 6 Tasmania, 7 Northern Territory, 8 Australian Capital Territory), so that a statement reading
-- many properties' dates against each one's own today reads a number rather than working out the
-- jurisdiction from the country and state text row by row. The rule is the property's: an
-- Australian state's own record, Queensland's for any other state of "AU", New Zealand's for any
-- other country; values are read without surrounding blanks and in either case. Kept by the
-- property's own inserts and its country and state edits.
ALTER TABLE properties ADD COLUMN IF NOT EXISTS jurisdiction_place INTEGER NOT NULL DEFAULT 0;

UPDATE properties SET jurisdiction_place = CASE WHEN upper(trim(country)) = 'AU' THEN CASE upper(trim(state)) WHEN 'QLD' THEN 1 WHEN 'NSW' THEN 2 WHEN 'VIC' THEN 3 WHEN 'SA' THEN 4 WHEN 'WA' THEN 5 WHEN 'TAS' THEN 6 WHEN 'NT' THEN 7 WHEN 'ACT' THEN 8 ELSE 1 END ELSE 0 END;

-- The jurisdictions of an owner's properties, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_properties_owner_jurisdiction_place ON properties (owner_id, jurisdiction_place);
-- A property in reach by id with its jurisdiction, address and landlord contact, now with its kept
-- jurisdiction too (a wider copy of the index it replaces, whose columns lead it).
DROP INDEX IF EXISTS idx_properties_id_owner_address;
CREATE INDEX IF NOT EXISTS idx_properties_id_owner_address ON properties
    (id, owner_id, address_line1, suburb, city, country, state, landlord_contact_id, jurisdiction_place);

CREATE OR REPLACE FUNCTION properties_jurisdiction_place_keep() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.jurisdiction_place := CASE WHEN upper(trim(NEW.country)) = 'AU' THEN CASE upper(trim(NEW.state)) WHEN 'QLD' THEN 1 WHEN 'NSW' THEN 2 WHEN 'VIC' THEN 3 WHEN 'SA' THEN 4 WHEN 'WA' THEN 5 WHEN 'TAS' THEN 6 WHEN 'NT' THEN 7 WHEN 'ACT' THEN 8 ELSE 1 END ELSE 0 END;
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS properties_jurisdiction_place ON properties;
CREATE TRIGGER properties_jurisdiction_place
BEFORE INSERT OR UPDATE OF country, state ON properties
FOR EACH ROW EXECUTE FUNCTION properties_jurisdiction_place_keep();
