-- Invitations to take over a property: the recipient's address, the SHA-256 of the link's token
-- (the token itself is stored nowhere), whether the tenancy goes along, and the state. A property
-- has at most one pending invitation.

CREATE TABLE IF NOT EXISTS property_transfers (
    id              TEXT NOT NULL PRIMARY KEY,
    from_owner_id   TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    to_email        TEXT NOT NULL,
    property_id     TEXT NOT NULL,
    token_hash      TEXT NOT NULL,
    include_tenancy INTEGER NOT NULL DEFAULT 0,
    message         TEXT NOT NULL DEFAULT '',
    status          TEXT NOT NULL DEFAULT 'pending',
    expires_at      TEXT NOT NULL,
    to_owner_id     TEXT,
    accepted_at     TEXT,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_property_transfers_token ON property_transfers (token_hash);
CREATE UNIQUE INDEX IF NOT EXISTS idx_property_transfers_pending ON property_transfers (property_id) WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS idx_property_transfers_sender ON property_transfers (from_owner_id);
