-- The arrears figures read the owner's open-ended kept arrears rows that may owe and count those
-- that owe nothing without walking every current row: a row with a rent change after today is
-- found in this index by the change's date (the other rows that may owe have no bound or a bound
-- before today, ranges of the owner's index by settled_until) ...
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date
    ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date, settled_until);
-- ... and the few rows without a rent above 0 in force are counted from this one, so that those
-- owing nothing are the owner's open-ended rows (counted from a narrow index) less the others.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_no_rent
    ON tenancy_arrears_watch (owner_id, end_date, settled_until, latest_rent_date)
    WHERE latest_rent_date IS NULL OR NOT rent_positive;
