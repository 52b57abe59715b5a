-- Accessibility record of properties (JSON text).

ALTER TABLE properties ADD COLUMN accessibility TEXT NOT NULL DEFAULT '{}';
