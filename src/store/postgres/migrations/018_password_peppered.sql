-- Marks password hashes made from the peppered password.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS password_peppered INTEGER NOT NULL DEFAULT 0;
