-- keeps_years: whether the year income figures of a batched owner (src/kept/batch.h) are the
-- batch's to bring up to date at its end. Here they are brought up to date at commit from the
-- changes of property_month_income, grouped (property_month_income_apply), so a batch leaves them.

ALTER TABLE kept_batch ADD COLUMN IF NOT EXISTS keeps_years BOOLEAN NOT NULL DEFAULT false;
