-- The payment-reputation service's tables in the cloud: one identity per tenant fingerprint, the
-- rent-period observations instances push (one per source reference and type), one score per
-- identity; and the order in which an instance's outbox is pushed.

CREATE TABLE IF NOT EXISTS tenant_reputation_identities (
    id                TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    payer_fingerprint TEXT NOT NULL,
    email_sha256      TEXT UNIQUE,
    realme_flt        TEXT,
    profile_id        TEXT,
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    last_updated_at   TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS tenant_reputation_observations (
    id                    TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    identity_id           TEXT NOT NULL,
    tenancy_id            TEXT,
    owner_id              TEXT,
    observation_type      TEXT NOT NULL,
    observed_at           TEXT NOT NULL,
    period_start          TEXT,
    period_end            TEXT,
    expected_amount_cents INTEGER,
    paid_amount_cents     INTEGER,
    days_late             INTEGER,
    severity_points       REAL,
    dormant               INTEGER NOT NULL DEFAULT 0,
    excluded_from_score   INTEGER NOT NULL DEFAULT 0,
    source_ref            TEXT,
    created_at            TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (observation_type, source_ref)
);
CREATE INDEX IF NOT EXISTS idx_tenant_reputation_observations_identity
    ON tenant_reputation_observations (identity_id, observed_at);
CREATE INDEX IF NOT EXISTS idx_tenant_reputation_observations_owner ON tenant_reputation_observations (owner_id);

CREATE TABLE IF NOT EXISTS tenant_reputation_scores (
    id                       TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    identity_id              TEXT NOT NULL UNIQUE,
    score_v1                 REAL,
    below_threshold          INTEGER NOT NULL DEFAULT 0,
    recency_component        REAL NOT NULL DEFAULT 0,
    frequency_component      REAL NOT NULL DEFAULT 0,
    stability_component      REAL NOT NULL DEFAULT 0,
    notices_penalty          REAL NOT NULL DEFAULT 0,
    tt_pack_penalty          REAL NOT NULL DEFAULT 0,
    observed_tenancies_count INTEGER NOT NULL DEFAULT 0,
    observed_periods_count   INTEGER NOT NULL DEFAULT 0,
    observation_window_start TEXT,
    observation_window_end   TEXT,
    realme_linked            INTEGER NOT NULL DEFAULT 0,
    model_version            TEXT NOT NULL,
    computed_at              TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sh_pomrel_pending_push ON sh_pomrel_pending (pushed_at, created_at);
