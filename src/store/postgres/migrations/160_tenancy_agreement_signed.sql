-- A tenancy agreement signed on paper: the landlord records the day it was signed and who signed
-- it, which makes the draft tenancy live.
ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS agreement_signed_on DATE;
ALTER TABLE tenancies ADD COLUMN IF NOT EXISTS agreement_signed_by TEXT;
