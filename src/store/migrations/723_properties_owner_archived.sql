-- An owner's archived properties, for the console's overview that counts the managed properties
-- and their vacancies from the owner's reach index less the archived few, rather than looking up
-- every property.
CREATE INDEX IF NOT EXISTS idx_properties_owner_archived ON properties (owner_id, id) WHERE archived_at IS NOT NULL;
