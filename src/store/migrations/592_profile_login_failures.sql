-- Wrong passwords counted per portal profile (applicant, tenant, tradesperson) and client address,
-- as login_failures counts them for landlords' accounts: five from one address within 15 minutes
-- lock that address out of the profile for 15 minutes; the other addresses are only slowed. Rows
-- idle for a day are removed as the profile's next failure is counted.
CREATE TABLE IF NOT EXISTS profile_login_failures (
    tenant_profile_id TEXT NOT NULL,
    client_key        TEXT NOT NULL,
    failures          INTEGER NOT NULL DEFAULT 0,
    last_failed_at    TEXT NOT NULL,
    locked_until      TEXT,
    PRIMARY KEY (tenant_profile_id, client_key)
);
