-- Pages list an owner's current tenancies (no end date, or one on or after today). With an index
-- on the owner and the end date they read only those, not every tenancy the owner ever had.
CREATE INDEX IF NOT EXISTS idx_tenancies_owner_end ON tenancies (owner_id, end_date);
