-- The two lists of prospective landlords: addresses posted to the public waitlist (one row per
-- address, stored lower-case), and Australian landlord leads seen by the applicant profile share
-- view (one row per lower-cased address).
CREATE TABLE IF NOT EXISTS waitlist_signups (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    email       TEXT NOT NULL UNIQUE,
    notify_demo INTEGER NOT NULL DEFAULT 0,
    ip_addr     TEXT NOT NULL DEFAULT '',
    created_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f000', 'now'))
);
CREATE INDEX IF NOT EXISTS idx_waitlist_signups_created ON waitlist_signups (created_at);

CREATE TABLE IF NOT EXISTS au_landlord_waitlist (
    id               TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    email            TEXT NOT NULL,
    full_name        TEXT,
    source           TEXT NOT NULL DEFAULT '',
    city             TEXT,
    state_code       TEXT,
    country_code     TEXT NOT NULL DEFAULT 'AU',
    profile_share_id TEXT,
    ip_addr          TEXT,
    user_agent       TEXT,
    created_at       TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f000', 'now')),
    updated_at       TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f000', 'now'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_au_landlord_waitlist_email ON au_landlord_waitlist (LOWER(email));
CREATE INDEX IF NOT EXISTS idx_au_landlord_waitlist_created ON au_landlord_waitlist (created_at);
