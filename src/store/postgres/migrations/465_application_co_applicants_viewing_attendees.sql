-- The people an applicant names as sharing a tenancy applied for, and an applicant's registrations
-- for open homes: one row per viewing and profile, so registering again after a cancellation
-- updates the row it had.
CREATE TABLE IF NOT EXISTS application_co_applicants (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    application_id UUID NOT NULL REFERENCES tenant_applications(id) ON DELETE CASCADE,
    owner_id       UUID NOT NULL,
    full_name      TEXT NOT NULL,
    email          TEXT,
    relationship   TEXT,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_application_co_applicants_application ON application_co_applicants (application_id, created_at);

ALTER TABLE application_co_applicants ENABLE ROW LEVEL SECURITY;

ALTER TABLE application_co_applicants FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS application_co_applicants_owner ON application_co_applicants;

CREATE POLICY application_co_applicants_owner ON application_co_applicants
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS application_co_applicants_admin ON application_co_applicants;

CREATE POLICY application_co_applicants_admin ON application_co_applicants
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE TABLE IF NOT EXISTS viewing_attendees (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    viewing_id        UUID NOT NULL REFERENCES viewings(id) ON DELETE CASCADE,
    owner_id          UUID NOT NULL,
    tenant_profile_id UUID NOT NULL,
    name              TEXT NOT NULL,
    email             TEXT,
    -- "registered" or "cancelled".
    status            TEXT NOT NULL DEFAULT 'registered',
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (viewing_id, tenant_profile_id)
);
CREATE INDEX IF NOT EXISTS idx_viewing_attendees_owner ON viewing_attendees (owner_id, viewing_id);

ALTER TABLE viewing_attendees ENABLE ROW LEVEL SECURITY;

ALTER TABLE viewing_attendees FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS viewing_attendees_owner ON viewing_attendees;

CREATE POLICY viewing_attendees_owner ON viewing_attendees
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS viewing_attendees_admin ON viewing_attendees;

CREATE POLICY viewing_attendees_admin ON viewing_attendees
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
