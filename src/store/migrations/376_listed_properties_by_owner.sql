-- An owner's listed properties: a property manager's page in the directory and the other
-- listings block of a public listing page.
CREATE INDEX IF NOT EXISTS idx_properties_owner_listing_status ON properties (owner_id, listing_status);
