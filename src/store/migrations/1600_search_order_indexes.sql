-- The search boxes read their table in the order they show (the name, then the id) from the
-- owner's entries of one of these, the columns they match and show in it: a text most rows hold
-- stops after the few entries that fill the answer, and one few or none hold reads the owner's
-- entries of the index, not its rows, and sorts nothing (without them SQLite read every row of the
-- owner and sorted the matches whole: `USE TEMP B-TREE FOR RIGHT PART OF ORDER BY`). The tenants'
-- is of the current tenants only, which the search reads; the property search has
-- idx_properties_owner_address.
CREATE INDEX IF NOT EXISTS idx_tenants_owner_name_search
    ON tenants (owner_id, full_name, id, email, deactivated_at) WHERE deactivated_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_tradies_owner_name
    ON tradies (owner_id, full_name, id, company_name, contact_type);
CREATE INDEX IF NOT EXISTS idx_landlord_contacts_owner_name_search
    ON landlord_contacts (owner_id, name, id, company_name, email);
