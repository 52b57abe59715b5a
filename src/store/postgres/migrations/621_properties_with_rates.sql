-- The profit and loss report sums the rates estimates of the owner's properties that have one: an
-- index of those properties alone, with what the sum reads.
CREATE INDEX IF NOT EXISTS idx_properties_owner_rates ON properties (owner_id, id, annual_rates_cents, landlord_contact_id)
    WHERE annual_rates_cents > 0;
