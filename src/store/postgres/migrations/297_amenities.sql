-- Places near an address (schools, early childhood, supermarkets, pharmacies, doctors, hospitals,
-- transport stops, airports): reference data loaded from outside, read by the neighbourhood pages
-- through a latitude/longitude box. extra is a JSON object (its "brand" ranks supermarkets).
CREATE TABLE IF NOT EXISTS amenities (
    id       UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    category TEXT NOT NULL,
    name     TEXT NOT NULL,
    sub_type TEXT,
    address  TEXT,
    extra    TEXT,
    lat      DOUBLE PRECISION NOT NULL,
    lng      DOUBLE PRECISION NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_amenities_position ON amenities (lat, lng);

-- The nearest address to a typed one by trigram distance: a GiST index serves ORDER BY <->, which
-- the GIN index of the address search does not.
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS idx_linz_addresses_full_gist ON linz_addresses USING gist (full_address gist_trgm_ops);
