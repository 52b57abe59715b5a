-- Marks password hashes made from the peppered password.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS password_peppered BOOLEAN NOT NULL DEFAULT false;
