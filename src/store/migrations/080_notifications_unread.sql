-- The bell counts an account's unread notifications and lists them unread first: an index on the
-- owner and the read time serves both.
CREATE INDEX IF NOT EXISTS idx_notifications_owner_read ON notifications (owner_id, read_at);
