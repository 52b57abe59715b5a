-- Listing columns of properties; property photos.

ALTER TABLE properties ADD COLUMN IF NOT EXISTS bond_weeks INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS carparks_covered INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS carparks_offstreet INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS carparks_street INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS pets_ok BOOLEAN;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS smokers_ok BOOLEAN;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS max_occupants INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS amenities_bitmask INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS property_photos (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id    UUID NOT NULL,
    property_id UUID NOT NULL,
    s3_key      TEXT NOT NULL,
    caption     TEXT,
    sort_order  INTEGER NOT NULL DEFAULT 0,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE property_photos ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_photos FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_photos_owner ON property_photos;

CREATE POLICY property_photos_owner ON property_photos
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_photos_admin ON property_photos;

CREATE POLICY property_photos_admin ON property_photos
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS property_photos_owner_idx ON property_photos (owner_id);

CREATE INDEX IF NOT EXISTS property_photos_property_idx ON property_photos (property_id, sort_order);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE property_photos ADD CONSTRAINT property_photos_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
