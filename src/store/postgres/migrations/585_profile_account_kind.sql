-- An account of the applicant portal is an applicant's or a tradesperson's ('tradie'): each kind
-- registers through its own form and lands on its own home with its own menu.
ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS account_kind TEXT NOT NULL DEFAULT 'applicant';
