-- Listing columns of properties; property photos.

ALTER TABLE properties ADD COLUMN bond_weeks INTEGER;
ALTER TABLE properties ADD COLUMN carparks_covered INTEGER;
ALTER TABLE properties ADD COLUMN carparks_offstreet INTEGER;
ALTER TABLE properties ADD COLUMN carparks_street INTEGER;
ALTER TABLE properties ADD COLUMN pets_ok INTEGER;
ALTER TABLE properties ADD COLUMN smokers_ok INTEGER;
ALTER TABLE properties ADD COLUMN max_occupants INTEGER;
ALTER TABLE properties ADD COLUMN amenities_bitmask INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS property_photos (
    id          TEXT NOT NULL PRIMARY KEY,
    owner_id    TEXT NOT NULL,
    property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    s3_key      TEXT NOT NULL,
    caption     TEXT,
    sort_order  INTEGER NOT NULL DEFAULT 0,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS property_photos_owner_idx ON property_photos (owner_id);
CREATE INDEX IF NOT EXISTS property_photos_property_idx ON property_photos (property_id, sort_order);
