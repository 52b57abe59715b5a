-- A Google account is linked to one account and to one applicant profile at most: the unique
-- indexes decide a race between two links. Links held twice before this keep their earliest row;
-- an empty link is no link. Applicant addresses are looked up without regard to case (the
-- accounts' lower(email) index exists already).

UPDATE owners SET google_id = NULL WHERE google_id = '';
UPDATE owners SET google_id = NULL, google_email = NULL
WHERE google_id IS NOT NULL AND EXISTS (
    SELECT 1 FROM owners o2
    WHERE o2.google_id = owners.google_id AND (o2.created_at < owners.created_at
        OR (o2.created_at = owners.created_at AND o2.id < owners.id)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_owners_google_id ON owners (google_id) WHERE google_id IS NOT NULL;

UPDATE tenant_profiles SET google_id = NULL WHERE google_id = '';
UPDATE tenant_profiles SET google_id = NULL, google_email = NULL
WHERE google_id IS NOT NULL AND EXISTS (
    SELECT 1 FROM tenant_profiles p2
    WHERE p2.google_id = tenant_profiles.google_id AND (p2.created_at < tenant_profiles.created_at
        OR (p2.created_at = tenant_profiles.created_at AND p2.id < tenant_profiles.id)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_tenant_profiles_google_id ON tenant_profiles (google_id) WHERE google_id IS NOT NULL;

CREATE INDEX IF NOT EXISTS idx_tenant_profiles_email_lower ON tenant_profiles (lower(email));
