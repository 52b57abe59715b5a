-- The property manager's console home lists the manager's properties that are not archived, by
-- address with their city, for its invitation form (and other pages read an owner's live properties
-- in the same order): an index of only those properties that holds every column the list reads, so
-- it is one search of the owner's entries and no property row is looked up beside it.
CREATE INDEX IF NOT EXISTS idx_properties_owner_live_address ON properties
    (owner_id, address_line1, id, city, archived_at) WHERE archived_at IS NULL;
