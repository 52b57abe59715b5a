-- Mortgage details of properties for the rate-shock analysis.

ALTER TABLE properties ADD COLUMN IF NOT EXISTS mortgage_balance_cents BIGINT;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS mortgage_rate_bps INTEGER;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS mortgage_fixed_until DATE;

ALTER TABLE properties ADD COLUMN IF NOT EXISTS mortgage_interest_only INTEGER NOT NULL DEFAULT 0;
