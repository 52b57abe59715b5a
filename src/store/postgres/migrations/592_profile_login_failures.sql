-- Wrong passwords counted per portal profile (applicant, tenant, tradesperson) and client address,
-- as login_failures counts them for landlords' accounts: five from one address within 15 minutes
-- lock that address out of the profile for 15 minutes; the other addresses are only slowed. Rows
-- idle for a day are removed as the profile's next failure is counted. Sign-in reads and writes
-- them in the profile's own scope (the profile the typed address names), the console in the
-- operator's.
CREATE TABLE IF NOT EXISTS profile_login_failures (
    tenant_profile_id UUID NOT NULL,
    client_key        TEXT NOT NULL,
    failures          INTEGER NOT NULL DEFAULT 0,
    last_failed_at    TIMESTAMPTZ NOT NULL,
    locked_until      TIMESTAMPTZ,
    PRIMARY KEY (tenant_profile_id, client_key)
);

ALTER TABLE profile_login_failures ENABLE ROW LEVEL SECURITY;

ALTER TABLE profile_login_failures FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS profile_login_failures_profile ON profile_login_failures;

CREATE POLICY profile_login_failures_profile ON profile_login_failures
    USING (tenant_profile_id = (SELECT NULLIF(current_setting('app.current_profile_id', true), '')::uuid))
    WITH CHECK (tenant_profile_id = (SELECT NULLIF(current_setting('app.current_profile_id', true), '')::uuid));

DROP POLICY IF EXISTS profile_login_failures_admin ON profile_login_failures;

CREATE POLICY profile_login_failures_admin ON profile_login_failures
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

DO $$ BEGIN
    ALTER TABLE profile_login_failures ADD CONSTRAINT profile_login_failures_tenant_profile_id_fkey FOREIGN KEY (tenant_profile_id) REFERENCES tenant_profiles (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
