-- Accessibility record of properties (JSON text).

ALTER TABLE properties ADD COLUMN IF NOT EXISTS accessibility TEXT NOT NULL DEFAULT '{}';
