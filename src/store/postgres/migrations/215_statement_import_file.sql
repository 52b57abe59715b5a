-- The uploaded statement file. While the import waits for the landlord's confirm the file's bytes
-- sit in `upload` (they go with the row when the preview is cancelled or swept); a confirmed import
-- that stores lines moves them to the document store and names the object in `file_key`.
-- Confirmed imports stay as the record of what was imported; only waiting ones are swept.
ALTER TABLE statement_imports ADD COLUMN IF NOT EXISTS upload BYTEA;
ALTER TABLE statement_imports ADD COLUMN IF NOT EXISTS file_key TEXT NOT NULL DEFAULT '';
ALTER TABLE statement_imports ADD COLUMN IF NOT EXISTS file_size INTEGER NOT NULL DEFAULT 0;
