-- Tables and the account column that the cloud features read and write, carried by both
-- databases so that one schema serves both: the mark of an account served by a self-hosted
-- instance and the instances' machine records, the operators of the console, the audit of share
-- views, agents' property delegations, applications to a landlord, and the periods during which a
-- property belonged to an account.

ALTER TABLE owners ADD COLUMN plan TEXT;

CREATE TABLE IF NOT EXISTS self_hosted_machines (
    pub_key                  TEXT NOT NULL PRIMARY KEY,
    owner_id                 TEXT NOT NULL,
    instance_id              TEXT,
    base_url                 TEXT,
    last_seen_at             TEXT,
    last_ip                  TEXT,
    last_version             TEXT,
    telemetry_properties     INTEGER,
    telemetry_tenants        INTEGER,
    telemetry_tenancies      INTEGER,
    telemetry_documents      INTEGER,
    telemetry_txns_30d       INTEGER,
    telemetry_feature_counts TEXT,
    telemetry_updated_at     TEXT,
    created_at               TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_self_hosted_machines_owner ON self_hosted_machines (owner_id, last_seen_at);

CREATE TABLE IF NOT EXISTS admin_users (
    id            TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    email         TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    full_name     TEXT NOT NULL DEFAULT '',
    is_superadmin INTEGER NOT NULL DEFAULT 0,
    totp_enabled  INTEGER NOT NULL DEFAULT 0,
    totp_secret   TEXT NOT NULL DEFAULT '',
    last_login_at TEXT,
    created_at    TEXT NOT NULL DEFAULT (datetime('now')),
    created_by    TEXT
);

CREATE TABLE IF NOT EXISTS owner_share_views (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_share_id TEXT NOT NULL,
    owner_id       TEXT NOT NULL,
    viewer_ip      TEXT,
    viewer_ua      TEXT,
    path           TEXT,
    viewed_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_owner_share_views_share ON owner_share_views (owner_share_id, viewed_at);

CREATE TABLE IF NOT EXISTS pm_property_agents (
    id             TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    assignment_id  TEXT,
    property_id    TEXT NOT NULL,
    agent_owner_id TEXT NOT NULL,
    granted_by     TEXT NOT NULL,
    owner_id       TEXT NOT NULL,
    assigned_at    TEXT NOT NULL DEFAULT (datetime('now')),
    ended_at       TEXT
);
-- At most one open delegation per property and receiving account.
CREATE UNIQUE INDEX IF NOT EXISTS idx_pm_property_agents_open ON pm_property_agents (property_id, agent_owner_id) WHERE ended_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_pm_property_agents_agent ON pm_property_agents (agent_owner_id) WHERE ended_at IS NULL;

CREATE TABLE IF NOT EXISTS tenant_applications (
    id                         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    tenant_profile_id          TEXT NOT NULL,
    owner_id                   TEXT NOT NULL,
    property_id                TEXT,
    listing_source_property_id TEXT,
    move_in_date               TEXT,
    notes                      TEXT,
    bundle_id                  TEXT,
    status                     TEXT NOT NULL DEFAULT 'pending',
    decision_reason            TEXT,
    decided_at                 TEXT,
    created_at                 TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at                 TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tenant_applications_owner ON tenant_applications (owner_id, property_id);
CREATE INDEX IF NOT EXISTS idx_tenant_applications_profile ON tenant_applications (tenant_profile_id, created_at);

CREATE TABLE IF NOT EXISTS property_ownership_history (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    property_id TEXT NOT NULL,
    owner_id    TEXT NOT NULL,
    owner_email TEXT,
    owner_name  TEXT,
    from_date   TEXT NOT NULL,
    to_date     TEXT,
    reason      TEXT NOT NULL,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_property_ownership_history_property ON property_ownership_history (property_id, from_date);
