-- Tables older databases lacked, the co-tenant list with its trigger, and one rent row per property and day.

CREATE TABLE IF NOT EXISTS password_reset_tokens (
    id         TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id   TEXT REFERENCES owners(id) ON DELETE CASCADE,
    profile_id TEXT,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at TEXT NOT NULL,
    used_at    TEXT
);

CREATE TABLE IF NOT EXISTS tenancy_tenants (
    tenancy_id TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    tenant_id  TEXT NOT NULL REFERENCES tenants(id),
    owner_id   TEXT NOT NULL REFERENCES owners(id),
    PRIMARY KEY (tenancy_id, tenant_id)
);

CREATE TABLE IF NOT EXISTS activity_log (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    actor_id    TEXT,
    property_id TEXT,
    tenancy_id  TEXT,
    action      TEXT NOT NULL,
    summary     TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now'))
);

-- Every existing tenancy lists its primary tenant.
INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
SELECT id, tenant_id, owner_id FROM tenancies;

CREATE TRIGGER IF NOT EXISTS tenancies_sync_primary_tenant
AFTER INSERT ON tenancies
BEGIN
    INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id)
    VALUES (NEW.id, NEW.tenant_id, NEW.owner_id);
END;

ALTER TABLE rent_schedule ADD COLUMN payment_frequency TEXT NOT NULL DEFAULT 'weekly';
CREATE UNIQUE INDEX IF NOT EXISTS idx_rent_schedule_unique ON rent_schedule (property_id, effective_date);
