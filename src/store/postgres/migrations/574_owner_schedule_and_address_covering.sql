-- The landlord's home page reads the owner's properties by address with their city, capital value
-- and healthy-homes flags, then every rent schedule row of the owner (its arrears, tasks hub and tax
-- summary read the owner's schedule the same way). The address index gets those columns, so no
-- property row is looked up beside it (a wider copy of the index it replaces, whose columns lead
-- it); the schedule gets an index led by its owner, so the read is a search of the owner's rows
-- rather than a scan of every owner's schedule.
DROP INDEX IF EXISTS idx_properties_owner_address;
CREATE INDEX IF NOT EXISTS idx_properties_owner_address ON properties
    (owner_id, address_line1, id, city, capital_value_cents, hh_insulation_compliant, hh_heating_compliant,
     hh_ventilation_compliant, hh_moisture_compliant, hh_draught_compliant);
CREATE INDEX IF NOT EXISTS idx_rent_schedule_owner_rent ON rent_schedule
    (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period);
