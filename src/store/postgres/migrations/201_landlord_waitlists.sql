-- The two lists of prospective landlords: addresses posted to the public waitlist (one row per
-- address, stored lower-case), and Australian landlord leads seen by the applicant profile share
-- view (one row per lower-cased address). Outside every owner's scope.
CREATE TABLE IF NOT EXISTS waitlist_signups (
    id          UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    email       TEXT NOT NULL UNIQUE,
    notify_demo BOOLEAN NOT NULL DEFAULT FALSE,
    ip_addr     TEXT NOT NULL DEFAULT '',
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_waitlist_signups_created ON waitlist_signups (created_at);

CREATE TABLE IF NOT EXISTS au_landlord_waitlist (
    id               UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    email            TEXT NOT NULL,
    full_name        TEXT,
    source           TEXT NOT NULL DEFAULT '',
    city             TEXT,
    state_code       TEXT,
    country_code     TEXT NOT NULL DEFAULT 'AU',
    profile_share_id UUID,
    ip_addr          TEXT,
    user_agent       TEXT,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_au_landlord_waitlist_email ON au_landlord_waitlist (LOWER(email));
CREATE INDEX IF NOT EXISTS idx_au_landlord_waitlist_created ON au_landlord_waitlist (created_at);
