-- The console's figures read in full the owner's running tenancies that may owe on today: those
-- settled up to no date or to one before today (a range of the owner's index by settled date), and
-- those whose property's rent changes after today, which this index gives as a range of their own
-- instead of a test of every running tenancy of the owner.
CREATE INDEX IF NOT EXISTS idx_tenancy_arrears_watch_owner_rent_date ON tenancy_arrears_watch (owner_id, end_date, latest_rent_date);
