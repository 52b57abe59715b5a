-- Alternative text of property photos.

ALTER TABLE property_photos ADD COLUMN alt_text TEXT NOT NULL DEFAULT '';
