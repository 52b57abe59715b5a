-- Messages an account owner writes to support from inside the application; the operator's inbox
-- reads the newest first and the unread ones apart.
CREATE TABLE IF NOT EXISTS support_messages (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    subject    TEXT NOT NULL,
    message    TEXT NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    read_at    TIMESTAMPTZ
);

ALTER TABLE support_messages ENABLE ROW LEVEL SECURITY;

ALTER TABLE support_messages FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS support_messages_owner ON support_messages;

CREATE POLICY support_messages_owner ON support_messages
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS support_messages_admin ON support_messages;

CREATE POLICY support_messages_admin ON support_messages
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_support_messages_created ON support_messages (created_at DESC);

CREATE INDEX IF NOT EXISTS idx_support_messages_unread ON support_messages (created_at DESC) WHERE read_at IS NULL;
