-- The Trade Me listing site: an owner's connection (one per owner, its tokens sealed) and the
-- listings published there, live ones replaced in place and the others kept as history; a property
-- has at most one live listing. Both are the owner's rows.

CREATE TABLE IF NOT EXISTS trademe_connections (
    id                  UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL UNIQUE REFERENCES owners(id) ON DELETE CASCADE,
    trademe_member_id   TEXT NOT NULL,
    member_nickname     TEXT,
    access_token        TEXT NOT NULL,
    access_token_secret TEXT NOT NULL,
    connected_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS trademe_listings (
    id                 UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id           UUID NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id        UUID NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    trademe_listing_id BIGINT NOT NULL,
    status             TEXT NOT NULL DEFAULT 'live',
    expires_at         TIMESTAMPTZ,
    trademe_suburb_id  INTEGER NOT NULL DEFAULT 0,
    listed_at          TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_error         TEXT,
    last_synced_at     TIMESTAMPTZ
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_trademe_listings_live ON trademe_listings (property_id) WHERE status = 'live';
CREATE INDEX IF NOT EXISTS idx_trademe_listings_property ON trademe_listings (owner_id, property_id, listed_at);

ALTER TABLE trademe_connections ENABLE ROW LEVEL SECURITY;

ALTER TABLE trademe_connections FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS trademe_connections_owner ON trademe_connections;

CREATE POLICY trademe_connections_owner ON trademe_connections
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS trademe_connections_admin ON trademe_connections;

CREATE POLICY trademe_connections_admin ON trademe_connections
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

ALTER TABLE trademe_listings ENABLE ROW LEVEL SECURITY;

ALTER TABLE trademe_listings FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS trademe_listings_owner ON trademe_listings;

CREATE POLICY trademe_listings_owner ON trademe_listings
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS trademe_listings_admin ON trademe_listings;

CREATE POLICY trademe_listings_admin ON trademe_listings
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');
