-- Mortgage details of properties for the rate-shock analysis.

ALTER TABLE properties ADD COLUMN mortgage_balance_cents INTEGER;
ALTER TABLE properties ADD COLUMN mortgage_rate_bps INTEGER;
ALTER TABLE properties ADD COLUMN mortgage_fixed_until TEXT;
ALTER TABLE properties ADD COLUMN mortgage_interest_only INTEGER NOT NULL DEFAULT 0;
