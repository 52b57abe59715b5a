-- Australian depreciation (Division 40 assets, Division 43 capital works) and land tax.

CREATE TABLE IF NOT EXISTS au_depreciation_assets (
    id                   TEXT NOT NULL PRIMARY KEY,
    owner_id             TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id          TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    name                 TEXT NOT NULL,
    purchase_date        TEXT NOT NULL,
    cost_cents           INTEGER NOT NULL,
    effective_life_years INTEGER NOT NULL,
    -- "DV" (diminishing value) or "PC" (prime cost).
    method               TEXT NOT NULL,
    is_new_asset         INTEGER NOT NULL DEFAULT 0,
    disposed_date        TEXT
);
CREATE INDEX IF NOT EXISTS idx_au_depreciation_assets_property ON au_depreciation_assets (property_id);

CREATE TABLE IF NOT EXISTS au_capital_works (
    id                      TEXT NOT NULL PRIMARY KEY,
    owner_id                TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id             TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    description             TEXT NOT NULL,
    construction_date       TEXT NOT NULL,
    construction_cost_cents INTEGER NOT NULL,
    deduction_rate_pct      REAL NOT NULL,
    updated_at              TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (property_id, owner_id)
);

-- The save is an upsert on (property_id, assessment_year).
CREATE TABLE IF NOT EXISTS au_land_tax (
    id                        TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id                  TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    property_id               TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE,
    assessment_year           INTEGER NOT NULL,
    assessed_land_value_cents INTEGER NOT NULL DEFAULT 0,
    tax_paid_cents            INTEGER,
    payment_date              TEXT,
    UNIQUE (property_id, assessment_year)
);
