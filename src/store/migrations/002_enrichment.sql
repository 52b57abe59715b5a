-- Reference data: market rents and the cached council data of properties.

CREATE TABLE IF NOT EXISTS market_rent_data (
    id                   TEXT NOT NULL PRIMARY KEY,
    suburb               TEXT NOT NULL,
    city                 TEXT NOT NULL,
    bedrooms             INTEGER,
    median_rent_cents    INTEGER NOT NULL,
    lower_quartile_cents INTEGER,
    upper_quartile_cents INTEGER,
    sample_count         INTEGER NOT NULL,
    source               TEXT NOT NULL DEFAULT 'trademe.co.nz',
    period_start         TEXT NOT NULL,
    period_end           TEXT NOT NULL,
    created_at           TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_market_rent_suburb ON market_rent_data (suburb, city, bedrooms);

CREATE TABLE IF NOT EXISTS market_rent_snapshots (
    id            TEXT NOT NULL PRIMARY KEY,
    ta            TEXT NOT NULL,
    period        TEXT NOT NULL,
    bedrooms      INTEGER NOT NULL DEFAULT 0,
    median_weekly INTEGER NOT NULL,
    lower_q       INTEGER NOT NULL,
    upper_q       INTEGER NOT NULL,
    active_bonds  INTEGER NOT NULL DEFAULT 0,
    created_at    TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (ta, period, bedrooms)
);
CREATE INDEX IF NOT EXISTS idx_market_rent_snapshot_ta ON market_rent_snapshots (ta, period);

CREATE TABLE IF NOT EXISTS sh_enrichment_cache (
    property_id             TEXT NOT NULL PRIMARY KEY,
    capital_value_cents     INTEGER,
    land_value_cents        INTEGER,
    improvement_value_cents INTEGER,
    annual_rates_cents      INTEGER,
    valuation_date          TEXT,
    land_area_sqm           REAL,
    title_number            TEXT,
    legal_description       TEXT,
    land_use                TEXT,
    valuation_number        TEXT,
    territorial_authority   TEXT,
    source                  TEXT NOT NULL DEFAULT '',
    fetched_at              TEXT NOT NULL DEFAULT (datetime('now'))
);
