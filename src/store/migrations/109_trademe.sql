-- The Trade Me listing site: an owner's connection (one per owner, its tokens sealed) and the
-- listings published there, live ones replaced in place and the others kept as history; a property
-- has at most one live listing.

CREATE TABLE IF NOT EXISTS trademe_connections (
    id                  TEXT NOT NULL PRIMARY KEY,
    owner_id            TEXT NOT NULL UNIQUE REFERENCES owners(id) ON DELETE CASCADE,
    trademe_member_id   TEXT NOT NULL,
    member_nickname     TEXT,
    access_token        TEXT NOT NULL,
    access_token_secret TEXT NOT NULL,
    connected_at        TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS trademe_listings (
    id                 TEXT NOT NULL PRIMARY KEY,
    owner_id           TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id        TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    trademe_listing_id INTEGER NOT NULL,
    status             TEXT NOT NULL DEFAULT 'live',
    expires_at         TEXT,
    trademe_suburb_id  INTEGER NOT NULL DEFAULT 0,
    listed_at          TEXT NOT NULL DEFAULT (datetime('now')),
    last_error         TEXT,
    last_synced_at     TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_trademe_listings_live ON trademe_listings (property_id) WHERE status = 'live';
CREATE INDEX IF NOT EXISTS idx_trademe_listings_property ON trademe_listings (owner_id, property_id, listed_at);
