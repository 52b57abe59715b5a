-- The accounting downloads (the accountant's file, the Xero and MYOB files) write a year of the
-- owner's rent received in date order: the owner's payments by date, holding each payment's
-- tenancy, amount and description, so that the year is one range of this index read in its order,
-- not each credit and its match looked up by id.
CREATE INDEX IF NOT EXISTS idx_tenancy_payments_owner_date
    ON tenancy_payments (owner_id, txn_date, transaction_id, tenancy_id, amount_cents, description);
