-- The cloud end of the link with self-hosted instances: the linked instances with their machine
-- key and current grant (its hash only), the one-time link codes an owner makes, the instances'
-- event log, their shipped warnings and errors, the mail queued for them with its lease, and the
-- bug reports (also those relayed by an instance).

CREATE TABLE IF NOT EXISTS sh_instances (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id          UUID NOT NULL,
    machine_key       TEXT NOT NULL,
    instance_id       TEXT NOT NULL DEFAULT '',
    grant_hash        TEXT,
    grant_expires_at  TIMESTAMPTZ,
    last_checkin_at   TIMESTAMPTZ,
    last_checkin_unix BIGINT NOT NULL DEFAULT 0,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sh_instances ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_instances FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_instances_owner ON sh_instances;

CREATE POLICY sh_instances_owner ON sh_instances
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_instances_admin ON sh_instances;

CREATE POLICY sh_instances_admin ON sh_instances
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sh_link_codes (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    selector   TEXT NOT NULL,
    code_hash  TEXT NOT NULL,
    attempts   INTEGER NOT NULL DEFAULT 0,
    expires_at TIMESTAMPTZ NOT NULL,
    used_at    TIMESTAMPTZ,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sh_link_codes ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_link_codes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_link_codes_owner ON sh_link_codes;

CREATE POLICY sh_link_codes_owner ON sh_link_codes
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_link_codes_admin ON sh_link_codes;

CREATE POLICY sh_link_codes_admin ON sh_link_codes
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sh_instance_events (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    sh_instance_id UUID NOT NULL,
    owner_id       UUID NOT NULL,
    event_type     TEXT NOT NULL,
    client_ip      TEXT NOT NULL DEFAULT '',
    details        TEXT,
    created_at     TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE sh_instance_events ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_instance_events FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_instance_events_owner ON sh_instance_events;

CREATE POLICY sh_instance_events_owner ON sh_instance_events
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_instance_events_admin ON sh_instance_events;

CREATE POLICY sh_instance_events_admin ON sh_instance_events
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sh_error_logs (
    id             UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    sh_instance_id UUID NOT NULL,
    owner_id       UUID NOT NULL,
    machine_id     TEXT NOT NULL DEFAULT '',
    level          TEXT NOT NULL,
    msg            TEXT NOT NULL,
    attrs          TEXT NOT NULL DEFAULT 'null',
    binary_version TEXT NOT NULL DEFAULT '',
    logged_at      TIMESTAMPTZ NOT NULL
);

ALTER TABLE sh_error_logs ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_error_logs FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_error_logs_owner ON sh_error_logs;

CREATE POLICY sh_error_logs_owner ON sh_error_logs
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_error_logs_admin ON sh_error_logs;

CREATE POLICY sh_error_logs_admin ON sh_error_logs
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS sh_inbound_queue (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id     UUID NOT NULL,
    message_id   TEXT NOT NULL,
    from_email   TEXT NOT NULL,
    from_name    TEXT,
    to_email     TEXT NOT NULL,
    subject      TEXT NOT NULL DEFAULT '',
    text_body    TEXT,
    raw_mime     BYTEA,
    received_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    claimed_at   TIMESTAMPTZ,
    lease_count  INTEGER NOT NULL DEFAULT 0,
    delivered_at TIMESTAMPTZ
);

ALTER TABLE sh_inbound_queue ENABLE ROW LEVEL SECURITY;

ALTER TABLE sh_inbound_queue FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS sh_inbound_queue_owner ON sh_inbound_queue;

CREATE POLICY sh_inbound_queue_owner ON sh_inbound_queue
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS sh_inbound_queue_admin ON sh_inbound_queue;

CREATE POLICY sh_inbound_queue_admin ON sh_inbound_queue
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS bug_reports (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID,
    description     TEXT NOT NULL,
    url             TEXT NOT NULL DEFAULT '',
    screenshot_data TEXT,
    is_read         BOOLEAN NOT NULL DEFAULT false,
    archived        BOOLEAN NOT NULL DEFAULT false,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE bug_reports ENABLE ROW LEVEL SECURITY;

ALTER TABLE bug_reports FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS bug_reports_owner ON bug_reports;

CREATE POLICY bug_reports_owner ON bug_reports
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS bug_reports_admin ON bug_reports;

CREATE POLICY bug_reports_admin ON bug_reports
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE UNIQUE INDEX IF NOT EXISTS idx_sh_instances_machine_key ON sh_instances (machine_key);

CREATE INDEX IF NOT EXISTS idx_sh_instances_grant_hash ON sh_instances (grant_hash);

CREATE INDEX IF NOT EXISTS idx_sh_instances_owner ON sh_instances (owner_id);

CREATE INDEX IF NOT EXISTS idx_sh_link_codes_selector ON sh_link_codes (selector);

CREATE INDEX IF NOT EXISTS idx_sh_link_codes_owner ON sh_link_codes (owner_id);

CREATE INDEX IF NOT EXISTS idx_sh_instance_events_type ON sh_instance_events (sh_instance_id, event_type, created_at);

CREATE INDEX IF NOT EXISTS idx_sh_error_logs_instance ON sh_error_logs (sh_instance_id, logged_at);

CREATE INDEX IF NOT EXISTS idx_sh_inbound_queue_waiting ON sh_inbound_queue (owner_id, received_at) WHERE delivered_at IS NULL;

CREATE INDEX IF NOT EXISTS idx_bug_reports_created ON bug_reports (created_at);
