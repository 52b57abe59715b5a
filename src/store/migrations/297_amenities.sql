-- Places near an address (schools, early childhood, supermarkets, pharmacies, doctors, hospitals,
-- transport stops, airports): reference data loaded from outside, read by the neighbourhood pages
-- through a latitude/longitude box. extra is a JSON object (its "brand" ranks supermarkets).
CREATE TABLE IF NOT EXISTS amenities (
    id       TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    category TEXT NOT NULL,
    name     TEXT NOT NULL,
    sub_type TEXT,
    address  TEXT,
    extra    TEXT,
    lat      REAL NOT NULL,
    lng      REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_amenities_position ON amenities (lat, lng);
