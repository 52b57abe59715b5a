-- The cloud end of the link with self-hosted instances: the linked instances with their machine
-- key and current grant (its hash only), the one-time link codes an owner makes, the instances'
-- event log, their shipped warnings and errors, the mail queued for them with its lease, and the
-- bug reports (also those relayed by an instance).

CREATE TABLE IF NOT EXISTS sh_instances (
    id                TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id          TEXT NOT NULL,
    machine_key       TEXT NOT NULL,
    instance_id       TEXT NOT NULL DEFAULT '',
    grant_hash        TEXT,
    grant_expires_at  TEXT,
    last_checkin_at   TEXT,
    last_checkin_unix INTEGER NOT NULL DEFAULT 0,
    created_at        TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sh_link_codes (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT NOT NULL,
    selector   TEXT NOT NULL,
    code_hash  TEXT NOT NULL,
    attempts   INTEGER NOT NULL DEFAULT 0,
    expires_at TEXT NOT NULL,
    used_at    TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sh_instance_events (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    sh_instance_id TEXT NOT NULL,
    owner_id       TEXT NOT NULL,
    event_type     TEXT NOT NULL,
    client_ip      TEXT NOT NULL DEFAULT '',
    details        TEXT,
    created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sh_error_logs (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    sh_instance_id TEXT NOT NULL,
    owner_id       TEXT NOT NULL,
    machine_id     TEXT NOT NULL DEFAULT '',
    level          TEXT NOT NULL,
    msg            TEXT NOT NULL,
    attrs          TEXT NOT NULL DEFAULT 'null',
    binary_version TEXT NOT NULL DEFAULT '',
    logged_at      TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS sh_inbound_queue (
    id           TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id     TEXT NOT NULL,
    message_id   TEXT NOT NULL,
    from_email   TEXT NOT NULL,
    from_name    TEXT,
    to_email     TEXT NOT NULL,
    subject      TEXT NOT NULL DEFAULT '',
    text_body    TEXT,
    raw_mime     BLOB,
    received_at  TEXT NOT NULL DEFAULT (datetime('now')),
    claimed_at   TEXT,
    lease_count  INTEGER NOT NULL DEFAULT 0,
    delivered_at TEXT
);

CREATE TABLE IF NOT EXISTS bug_reports (
    id              TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id        TEXT,
    description     TEXT NOT NULL,
    url             TEXT NOT NULL DEFAULT '',
    screenshot_data TEXT,
    is_read         INTEGER NOT NULL DEFAULT 0,
    archived        INTEGER NOT NULL DEFAULT 0,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_sh_instances_machine_key ON sh_instances (machine_key);

CREATE INDEX IF NOT EXISTS idx_sh_instances_grant_hash ON sh_instances (grant_hash);

CREATE INDEX IF NOT EXISTS idx_sh_instances_owner ON sh_instances (owner_id);

CREATE INDEX IF NOT EXISTS idx_sh_link_codes_selector ON sh_link_codes (selector);

CREATE INDEX IF NOT EXISTS idx_sh_link_codes_owner ON sh_link_codes (owner_id);

CREATE INDEX IF NOT EXISTS idx_sh_instance_events_type ON sh_instance_events (sh_instance_id, event_type, created_at);

CREATE INDEX IF NOT EXISTS idx_sh_error_logs_instance ON sh_error_logs (sh_instance_id, logged_at);

CREATE INDEX IF NOT EXISTS idx_sh_inbound_queue_waiting ON sh_inbound_queue (owner_id, received_at) WHERE delivered_at IS NULL;

CREATE INDEX IF NOT EXISTS idx_bug_reports_created ON bug_reports (created_at);
