-- Invitations to take over a property: the recipient's address, the SHA-256 of the link's token
-- (the token itself is stored nowhere), whether the tenancy goes along, and the state. A property
-- has at most one pending invitation. The sender's rows are the sender's; the acceptance reads and
-- completes them in the operator scope.

CREATE TABLE IF NOT EXISTS property_transfers (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    from_owner_id   UUID NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    to_email        TEXT NOT NULL,
    property_id     UUID NOT NULL,
    token_hash      TEXT NOT NULL,
    include_tenancy BOOLEAN NOT NULL DEFAULT false,
    message         TEXT NOT NULL DEFAULT '',
    status          TEXT NOT NULL DEFAULT 'pending',
    expires_at      TIMESTAMPTZ NOT NULL,
    to_owner_id     UUID,
    accepted_at     TIMESTAMPTZ,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_property_transfers_token ON property_transfers (token_hash);
CREATE UNIQUE INDEX IF NOT EXISTS idx_property_transfers_pending ON property_transfers (property_id) WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS idx_property_transfers_sender ON property_transfers (from_owner_id);

ALTER TABLE property_transfers ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_transfers FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_transfers_sender ON property_transfers;

CREATE POLICY property_transfers_sender ON property_transfers
    USING (from_owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (from_owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_transfers_admin ON property_transfers;

CREATE POLICY property_transfers_admin ON property_transfers
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');
