-- Tribunal evidence bundles: the stored bundle of a case and the builds that make one while the
-- landlord watches (step, progress, outcome); the documents of a property are read by property.

CREATE TABLE IF NOT EXISTS tribunal_evidence_packages (
    id            TEXT NOT NULL PRIMARY KEY,
    owner_id      TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    case_id       TEXT NOT NULL REFERENCES tribunal_cases(id) ON DELETE CASCADE,
    tenancy_id    TEXT NOT NULL,
    s3_key        TEXT NOT NULL,
    filename      TEXT NOT NULL,
    size_bytes    INTEGER NOT NULL DEFAULT 0,
    sha256        TEXT NOT NULL,
    included_docs INTEGER NOT NULL DEFAULT 0,
    included_crm  INTEGER NOT NULL DEFAULT 0,
    created_at    TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tribunal_evidence_packages_case ON tribunal_evidence_packages (case_id, created_at);

CREATE TABLE IF NOT EXISTS tribunal_evidence_builds (
    id          TEXT NOT NULL PRIMARY KEY,
    owner_id    TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    case_id     TEXT NOT NULL REFERENCES tribunal_cases(id) ON DELETE CASCADE,
    -- "running", then "done" or "failed".
    status      TEXT NOT NULL DEFAULT 'running',
    -- "reading", "merging", "stamping", "storing".
    step        TEXT NOT NULL DEFAULT 'reading',
    done        INTEGER NOT NULL DEFAULT 0,
    total       INTEGER NOT NULL DEFAULT 0,
    error_key   TEXT,
    package_id  TEXT,
    included_docs INTEGER NOT NULL DEFAULT 0,
    created_at  TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at  TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tribunal_evidence_builds_case ON tribunal_evidence_builds (case_id, created_at);

CREATE INDEX IF NOT EXISTS idx_documents_property ON documents (property_id);
