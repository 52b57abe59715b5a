-- Tables and the account column that the cloud features read and write, carried by both
-- databases so that one schema serves both: the mark of an account served by a self-hosted
-- instance and the instances' machine records, the operators of the console, the audit of share
-- views, agents' property delegations, applications to a landlord, and the periods during which a
-- property belonged to an account.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS plan TEXT;

CREATE TABLE IF NOT EXISTS self_hosted_machines (
    pub_key                  TEXT NOT NULL PRIMARY KEY,
    owner_id                 UUID NOT NULL,
    instance_id              TEXT,
    base_url                 TEXT,
    last_seen_at             TIMESTAMPTZ,
    last_ip                  TEXT,
    last_version             TEXT,
    telemetry_properties     INTEGER,
    telemetry_tenants        INTEGER,
    telemetry_tenancies      INTEGER,
    telemetry_documents      INTEGER,
    telemetry_txns_30d       INTEGER,
    telemetry_feature_counts TEXT,
    telemetry_updated_at     TIMESTAMPTZ,
    created_at               TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE self_hosted_machines ENABLE ROW LEVEL SECURITY;

ALTER TABLE self_hosted_machines FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS self_hosted_machines_owner ON self_hosted_machines;

CREATE POLICY self_hosted_machines_owner ON self_hosted_machines
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS self_hosted_machines_admin ON self_hosted_machines;

CREATE POLICY self_hosted_machines_admin ON self_hosted_machines
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_self_hosted_machines_owner ON self_hosted_machines (owner_id, last_seen_at);

-- The console's operators: read outside any owner scope, like owners.
CREATE TABLE IF NOT EXISTS admin_users (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    email         TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    full_name     TEXT NOT NULL DEFAULT '',
    is_superadmin BOOLEAN NOT NULL DEFAULT false,
    totp_enabled  BOOLEAN NOT NULL DEFAULT false,
    totp_secret   TEXT NOT NULL DEFAULT '',
    last_login_at TIMESTAMPTZ,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    created_by    UUID
);

CREATE TABLE IF NOT EXISTS owner_share_views (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_share_id UUID NOT NULL,
    owner_id       UUID NOT NULL,
    viewer_ip      TEXT,
    viewer_ua      TEXT,
    path           TEXT,
    viewed_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE owner_share_views ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_share_views FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_share_views_owner ON owner_share_views;

CREATE POLICY owner_share_views_owner ON owner_share_views
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_share_views_admin ON owner_share_views;

CREATE POLICY owner_share_views_admin ON owner_share_views
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_owner_share_views_share ON owner_share_views (owner_share_id, viewed_at);

CREATE TABLE IF NOT EXISTS pm_property_agents (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    assignment_id  UUID,
    property_id    UUID NOT NULL,
    agent_owner_id UUID NOT NULL,
    granted_by     UUID NOT NULL,
    owner_id       UUID NOT NULL,
    assigned_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    ended_at       TIMESTAMPTZ
);

ALTER TABLE pm_property_agents ENABLE ROW LEVEL SECURITY;

ALTER TABLE pm_property_agents FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS pm_property_agents_owner ON pm_property_agents;

CREATE POLICY pm_property_agents_owner ON pm_property_agents
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS pm_property_agents_admin ON pm_property_agents;

CREATE POLICY pm_property_agents_admin ON pm_property_agents
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- At most one open delegation per property and receiving account.
CREATE UNIQUE INDEX IF NOT EXISTS idx_pm_property_agents_open ON pm_property_agents (property_id, agent_owner_id) WHERE ended_at IS NULL;

CREATE INDEX IF NOT EXISTS idx_pm_property_agents_agent ON pm_property_agents (agent_owner_id) WHERE ended_at IS NULL;

CREATE TABLE IF NOT EXISTS tenant_applications (
    id                         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id          UUID NOT NULL,
    owner_id                   UUID NOT NULL,
    property_id                UUID,
    listing_source_property_id UUID,
    move_in_date               DATE,
    notes                      TEXT,
    bundle_id                  UUID,
    status                     TEXT NOT NULL DEFAULT 'pending',
    decision_reason            TEXT,
    decided_at                 TIMESTAMPTZ,
    created_at                 TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at                 TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenant_applications ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenant_applications FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenant_applications_owner ON tenant_applications;

CREATE POLICY tenant_applications_owner ON tenant_applications
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenant_applications_admin ON tenant_applications;

CREATE POLICY tenant_applications_admin ON tenant_applications
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenant_applications_owner ON tenant_applications (owner_id, property_id);

CREATE INDEX IF NOT EXISTS idx_tenant_applications_profile ON tenant_applications (tenant_profile_id, created_at);

CREATE TABLE IF NOT EXISTS property_ownership_history (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    property_id UUID NOT NULL,
    owner_id    UUID NOT NULL,
    owner_email TEXT,
    owner_name  TEXT,
    from_date   TIMESTAMPTZ NOT NULL,
    to_date     TIMESTAMPTZ,
    reason      TEXT NOT NULL,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE property_ownership_history ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_ownership_history FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_ownership_history_owner ON property_ownership_history;

CREATE POLICY property_ownership_history_owner ON property_ownership_history
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS property_ownership_history_admin ON property_ownership_history;

CREATE POLICY property_ownership_history_admin ON property_ownership_history
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_property_ownership_history_property ON property_ownership_history (property_id, from_date);
