-- The bell's panel lists an account's unread notifications, then its read ones, newest first in
-- each: one index per kind, in the panel's order, so each list stops at the panel's size.
CREATE INDEX IF NOT EXISTS idx_notifications_owner_unread ON notifications (owner_id, created_at, id) WHERE read_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_notifications_owner_created ON notifications (owner_id, created_at, id);
