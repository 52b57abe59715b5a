-- Address look-up: the Australian national address file, the postal back-fill state of the LINZ
-- address table (meshblock, and when a back-fill worker last claimed the row), a trigram index for
-- type-ahead over the whole national list, and the back-fill worker's pool of rows without a DPID.

CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE TABLE IF NOT EXISTS gnaf_addresses (
    gnaf_pid      TEXT NOT NULL PRIMARY KEY,
    number_first  TEXT,
    street_name   TEXT NOT NULL DEFAULT '',
    street_type   TEXT,
    locality_name TEXT NOT NULL DEFAULT '',
    state         TEXT NOT NULL DEFAULT '',
    postcode      TEXT,
    latitude      DOUBLE PRECISION,
    longitude     DOUBLE PRECISION
);

ALTER TABLE linz_addresses ADD COLUMN IF NOT EXISTS meshblock TEXT;

ALTER TABLE linz_addresses ADD COLUMN IF NOT EXISTS claimed_at TIMESTAMPTZ;

CREATE INDEX IF NOT EXISTS idx_linz_addresses_full_trgm ON linz_addresses USING gin (full_address gin_trgm_ops);

CREATE INDEX IF NOT EXISTS idx_linz_addresses_no_dpid ON linz_addresses (address_id) WHERE dpid IS NULL;
