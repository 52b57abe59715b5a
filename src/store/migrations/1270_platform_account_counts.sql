-- The operator console's account lists count the platform: how many accounts came from each
-- sign-up source, and each account's properties and tenancies beside its name. They need not be
-- exact to the second: the scheduled job "platform totals" (every ten minutes in the cloud,
-- claimed once across nodes) works them out in full and writes them here with the time they were
-- worked out, and the pages read these rows (an account without a row yet is counted on read).
-- See src/kept/ for the kept figures and how each is kept.
CREATE TABLE IF NOT EXISTS platform_signup_sources (
    source   TEXT NOT NULL PRIMARY KEY,
    accounts INTEGER NOT NULL DEFAULT 0,
    as_of    TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS platform_account_counts (
    owner_id   TEXT NOT NULL PRIMARY KEY,
    properties INTEGER NOT NULL DEFAULT 0,
    tenancies  INTEGER NOT NULL DEFAULT 0,
    as_of      TEXT NOT NULL
);
