-- The operator console's account lists count the platform: how many accounts came from each
-- sign-up source, and each account's properties and tenancies beside its name. They need not be
-- exact to the second: the scheduled job "platform totals" (every ten minutes in the cloud,
-- claimed once across nodes) works them out in full and writes them here with the time they were
-- worked out, and the pages read these rows (an account without a row yet is counted on read).
-- The sources hold no account's data: no row policies. The counts name an account: row policies
-- as every account table's (the console reads and writes them in the operator's scope). See
-- src/kept/ for the kept figures and how each is kept.
CREATE TABLE IF NOT EXISTS platform_signup_sources (
    source   TEXT NOT NULL PRIMARY KEY,
    accounts BIGINT NOT NULL DEFAULT 0,
    as_of    TIMESTAMPTZ NOT NULL
);

CREATE TABLE IF NOT EXISTS platform_account_counts (
    owner_id   UUID NOT NULL PRIMARY KEY,
    properties BIGINT NOT NULL DEFAULT 0,
    tenancies  BIGINT NOT NULL DEFAULT 0,
    as_of      TIMESTAMPTZ NOT NULL
);

ALTER TABLE platform_account_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE platform_account_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS platform_account_counts_owner ON platform_account_counts;

CREATE POLICY platform_account_counts_owner ON platform_account_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS platform_account_counts_admin ON platform_account_counts;

CREATE POLICY platform_account_counts_admin ON platform_account_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
