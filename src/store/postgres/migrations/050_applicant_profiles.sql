-- Applicant profiles: the account's country and verification token, the household, employment
-- and income details, the RealMe identity result and the connected bank; the landlord side of
-- profile shares; invitation references of the applicant portal.

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS country TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS date_of_birth DATE;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS current_address TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS current_address_since TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS bio TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS pets TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS smoker BOOLEAN;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS vehicle_count INTEGER;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS preferred_move_date DATE;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS people_count INTEGER;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS employment_status TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS employer_name TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS job_title TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS annual_income_cents BIGINT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS employment_start_date DATE;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_sub TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_fit TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_given_name TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_middle_name TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_family_name TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_dob TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_gender TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_acr TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_disputed_fields TEXT;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS realme_verified_at TIMESTAMPTZ;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS bank_user_token TEXT;

ALTER TABLE profile_shares ADD COLUMN IF NOT EXISTS initiated_by TEXT;

ALTER TABLE profile_shares ADD COLUMN IF NOT EXISTS property_id UUID;

ALTER TABLE profile_shares ADD COLUMN IF NOT EXISTS private_notes TEXT;

ALTER TABLE profile_shares ADD COLUMN IF NOT EXISTS id_views_remaining INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS invite_refs (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    token          TEXT NOT NULL UNIQUE,
    tenant_email   TEXT NOT NULL,
    tenant_name    TEXT NOT NULL DEFAULT '',
    landlord_email TEXT NOT NULL,
    landlord_name  TEXT NOT NULL DEFAULT '',
    used_at        TIMESTAMPTZ,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now()
);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE profile_shares ADD CONSTRAINT profile_shares_property_id_fkey FOREIGN KEY (property_id) REFERENCES properties (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
