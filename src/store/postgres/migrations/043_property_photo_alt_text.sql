-- Alternative text of property photos.

ALTER TABLE property_photos ADD COLUMN IF NOT EXISTS alt_text TEXT NOT NULL DEFAULT '';
