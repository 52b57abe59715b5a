-- Tribunal evidence bundles: the stored bundle of a case and the builds that make one while the
-- landlord watches (step, progress, outcome); the documents of a property are read by property.
-- A case's filing date is a calendar date like its other dates.

ALTER TABLE tribunal_cases ALTER COLUMN filed_at TYPE DATE USING filed_at::date;

CREATE TABLE IF NOT EXISTS tribunal_evidence_packages (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    case_id       UUID NOT NULL,
    tenancy_id    UUID NOT NULL,
    s3_key        TEXT NOT NULL,
    filename      TEXT NOT NULL,
    size_bytes    BIGINT NOT NULL DEFAULT 0,
    sha256        TEXT NOT NULL,
    included_docs INTEGER NOT NULL DEFAULT 0,
    included_crm  INTEGER NOT NULL DEFAULT 0,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tribunal_evidence_packages ENABLE ROW LEVEL SECURITY;

ALTER TABLE tribunal_evidence_packages FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tribunal_evidence_packages_owner ON tribunal_evidence_packages;

CREATE POLICY tribunal_evidence_packages_owner ON tribunal_evidence_packages
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tribunal_evidence_packages_admin ON tribunal_evidence_packages;

CREATE POLICY tribunal_evidence_packages_admin ON tribunal_evidence_packages
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tribunal_evidence_packages_case ON tribunal_evidence_packages (case_id, created_at);

CREATE TABLE IF NOT EXISTS tribunal_evidence_builds (
    id            UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id      UUID NOT NULL,
    case_id       UUID NOT NULL,
    status        TEXT NOT NULL DEFAULT 'running',
    step          TEXT NOT NULL DEFAULT 'reading',
    done          INTEGER NOT NULL DEFAULT 0,
    total         INTEGER NOT NULL DEFAULT 0,
    error_key     TEXT,
    package_id    UUID,
    included_docs INTEGER NOT NULL DEFAULT 0,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tribunal_evidence_builds ENABLE ROW LEVEL SECURITY;

ALTER TABLE tribunal_evidence_builds FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tribunal_evidence_builds_owner ON tribunal_evidence_builds;

CREATE POLICY tribunal_evidence_builds_owner ON tribunal_evidence_builds
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tribunal_evidence_builds_admin ON tribunal_evidence_builds;

CREATE POLICY tribunal_evidence_builds_admin ON tribunal_evidence_builds
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tribunal_evidence_builds_case ON tribunal_evidence_builds (case_id, created_at);

CREATE INDEX IF NOT EXISTS idx_documents_property ON documents (property_id);
