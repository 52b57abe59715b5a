-- Schools for the property summary's nearest-school list, shared by every account and filled from
-- the Ministry of Education's directory outside the application; and the rent received per tenancy,
-- summed from its matches.

CREATE TABLE IF NOT EXISTS schools (
    id               BIGINT NOT NULL PRIMARY KEY,
    name             TEXT NOT NULL,
    org_type         TEXT NOT NULL,
    eqi_index        INTEGER,
    total_roll       INTEGER,
    latitude         DOUBLE PRECISION NOT NULL,
    longitude        DOUBLE PRECISION NOT NULL,
    enrolment_scheme TEXT,
    coed_status      TEXT,
    updated_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_schools_position ON schools (latitude, longitude);

CREATE INDEX IF NOT EXISTS idx_transaction_matches_tenancy ON transaction_matches (tenancy_id);
