-- Messages an account owner writes to support from inside the application; the operator's inbox
-- reads the newest first and the unread ones apart.
CREATE TABLE IF NOT EXISTS support_messages (
    id         TEXT NOT NULL PRIMARY KEY,
    owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    subject    TEXT NOT NULL,
    message    TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    read_at    TEXT
);
CREATE INDEX IF NOT EXISTS idx_support_messages_created ON support_messages (created_at DESC);
CREATE INDEX IF NOT EXISTS idx_support_messages_unread ON support_messages (created_at DESC) WHERE read_at IS NULL;
