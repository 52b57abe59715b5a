-- Marks password hashes made from the peppered password.

ALTER TABLE owners ADD COLUMN password_peppered INTEGER NOT NULL DEFAULT 0;
