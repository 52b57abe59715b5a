-- A tenancy's kept matched income by day holding what the tenancy report sums: a page of tenancies
-- reads each one's days of its span, amount and payment count, from the index alone instead of
-- visiting each day's row.
CREATE INDEX IF NOT EXISTS idx_tenancy_day_income_received ON tenancy_day_income
    (tenancy_id, owner_id, income_date, income_cents, income_count);
