-- Notification categories.

ALTER TABLE notifications ADD COLUMN IF NOT EXISTS category TEXT;
