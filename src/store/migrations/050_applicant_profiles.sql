-- Applicant profiles: the account's country and verification token, the household, employment
-- and income details, the RealMe identity result and the connected bank; the landlord side of
-- profile shares; invitation references of the applicant portal.

ALTER TABLE tenant_profiles ADD COLUMN country TEXT;
ALTER TABLE tenant_profiles ADD COLUMN date_of_birth TEXT;
ALTER TABLE tenant_profiles ADD COLUMN current_address TEXT;
ALTER TABLE tenant_profiles ADD COLUMN current_address_since TEXT;
ALTER TABLE tenant_profiles ADD COLUMN bio TEXT;
ALTER TABLE tenant_profiles ADD COLUMN pets TEXT;
ALTER TABLE tenant_profiles ADD COLUMN smoker INTEGER;
ALTER TABLE tenant_profiles ADD COLUMN vehicle_count INTEGER;
ALTER TABLE tenant_profiles ADD COLUMN preferred_move_date TEXT;
ALTER TABLE tenant_profiles ADD COLUMN people_count INTEGER;
ALTER TABLE tenant_profiles ADD COLUMN employment_status TEXT;
ALTER TABLE tenant_profiles ADD COLUMN employer_name TEXT;
ALTER TABLE tenant_profiles ADD COLUMN job_title TEXT;
ALTER TABLE tenant_profiles ADD COLUMN annual_income_cents INTEGER;
ALTER TABLE tenant_profiles ADD COLUMN employment_start_date TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_sub TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_fit TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_given_name TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_middle_name TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_family_name TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_dob TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_gender TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_acr TEXT;
-- A JSON array of texts.
ALTER TABLE tenant_profiles ADD COLUMN realme_disputed_fields TEXT;
ALTER TABLE tenant_profiles ADD COLUMN realme_verified_at TEXT;
-- The bank's access token, stored encrypted.
ALTER TABLE tenant_profiles ADD COLUMN bank_user_token TEXT;

-- "tenant" when the applicant shared, "landlord" when a landlord asked and awaits acceptance.
ALTER TABLE profile_shares ADD COLUMN initiated_by TEXT;
ALTER TABLE profile_shares ADD COLUMN property_id TEXT REFERENCES properties(id);
ALTER TABLE profile_shares ADD COLUMN private_notes TEXT;
ALTER TABLE profile_shares ADD COLUMN id_views_remaining INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS invite_refs (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    token          TEXT NOT NULL UNIQUE,
    tenant_email   TEXT NOT NULL,
    tenant_name    TEXT NOT NULL DEFAULT '',
    landlord_email TEXT NOT NULL,
    landlord_name  TEXT NOT NULL DEFAULT '',
    used_at        TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
