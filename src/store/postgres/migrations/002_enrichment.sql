-- Reference data: market rents and the cached council data of properties.

CREATE TABLE IF NOT EXISTS market_rent_data (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    suburb               TEXT NOT NULL,
    city                 TEXT NOT NULL,
    bedrooms             INTEGER,
    median_rent_cents    BIGINT NOT NULL,
    lower_quartile_cents BIGINT,
    upper_quartile_cents BIGINT,
    sample_count         INTEGER NOT NULL,
    source               TEXT NOT NULL DEFAULT 'trademe.co.nz',
    period_start         DATE NOT NULL,
    period_end           DATE NOT NULL,
    created_at           TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_market_rent_suburb ON market_rent_data (suburb, city, bedrooms);

CREATE TABLE IF NOT EXISTS market_rent_snapshots (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    ta            TEXT NOT NULL,
    period        TEXT NOT NULL,
    bedrooms      INTEGER NOT NULL DEFAULT 0,
    median_weekly INTEGER NOT NULL,
    lower_q       INTEGER NOT NULL,
    upper_q       INTEGER NOT NULL,
    active_bonds  INTEGER NOT NULL DEFAULT 0,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (ta, period, bedrooms)
);

CREATE INDEX IF NOT EXISTS idx_market_rent_snapshot_ta ON market_rent_snapshots (ta, period);

CREATE TABLE IF NOT EXISTS sh_enrichment_cache (
    property_id             UUID NOT NULL PRIMARY KEY,
    capital_value_cents     BIGINT,
    land_value_cents        BIGINT,
    improvement_value_cents BIGINT,
    annual_rates_cents      BIGINT,
    valuation_date          DATE,
    land_area_sqm           DOUBLE PRECISION,
    title_number            TEXT,
    legal_description       TEXT,
    land_use                TEXT,
    valuation_number        TEXT,
    territorial_authority   TEXT,
    source                  TEXT NOT NULL DEFAULT '',
    fetched_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);
