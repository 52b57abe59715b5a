-- Address look-up: the Australian national address file, and the postal back-fill state of the
-- LINZ address table (meshblock, and when a back-fill worker last claimed the row).

CREATE TABLE IF NOT EXISTS gnaf_addresses (
    gnaf_pid      TEXT NOT NULL PRIMARY KEY,
    number_first  TEXT,
    street_name   TEXT NOT NULL DEFAULT '',
    street_type   TEXT,
    locality_name TEXT NOT NULL DEFAULT '',
    state         TEXT NOT NULL DEFAULT '',
    postcode      TEXT,
    latitude      REAL,
    longitude     REAL
);

ALTER TABLE linz_addresses ADD COLUMN meshblock TEXT;
ALTER TABLE linz_addresses ADD COLUMN claimed_at TEXT;
