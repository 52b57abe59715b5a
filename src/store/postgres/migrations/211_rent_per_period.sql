-- The rent as the landlord set it: the amount per period of the row's payment frequency, beside its
-- weekly equivalent. Existing rows take the amount their weekly figure gives per period (rounded
-- half away from zero). A row written with the weekly figure alone leaves it NULL, read as that
-- weekly figure converted.

ALTER TABLE rent_schedule ADD COLUMN IF NOT EXISTS rent_cents_per_period INTEGER;

UPDATE rent_schedule SET rent_cents_per_period = CASE payment_frequency
    WHEN 'monthly' THEN CAST(ROUND(weekly_rent_cents::numeric * 52 / 12) AS INTEGER)
    WHEN 'fortnightly' THEN weekly_rent_cents * 2
    ELSE weekly_rent_cents END
WHERE rent_cents_per_period IS NULL;
