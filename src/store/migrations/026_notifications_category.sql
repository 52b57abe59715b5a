-- Notification categories.

ALTER TABLE notifications ADD COLUMN category TEXT;
