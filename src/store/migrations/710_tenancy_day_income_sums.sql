-- A tenancy's received total and payment count over a span of its days (the tenancy report's
-- rows, a tenancy's kept income) are read from this index alone: the day rows of one tenancy, in
-- date order, with the two figures beside the date, instead of one table row per day.
CREATE INDEX IF NOT EXISTS idx_tenancy_day_income_tenancy_sums
    ON tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count);
