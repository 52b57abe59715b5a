-- The payment-reputation service's tables in the cloud: one identity per tenant fingerprint, the
-- rent-period observations instances push (one per source reference and type), one score per
-- identity; and the order in which an instance's outbox is pushed.

CREATE TABLE IF NOT EXISTS tenant_reputation_identities (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    payer_fingerprint TEXT NOT NULL,
    email_sha256      TEXT UNIQUE,
    realme_flt        TEXT,
    profile_id        UUID,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_updated_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS tenant_reputation_observations (
    id                    UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    identity_id           UUID NOT NULL,
    tenancy_id            UUID,
    owner_id              UUID,
    observation_type      TEXT NOT NULL,
    observed_at           TIMESTAMPTZ NOT NULL,
    period_start          DATE,
    period_end            DATE,
    expected_amount_cents BIGINT,
    paid_amount_cents     BIGINT,
    days_late             INTEGER,
    severity_points       DOUBLE PRECISION,
    dormant               BOOLEAN NOT NULL DEFAULT false,
    excluded_from_score   BOOLEAN NOT NULL DEFAULT false,
    source_ref            TEXT,
    created_at            TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (observation_type, source_ref)
);
CREATE INDEX IF NOT EXISTS idx_tenant_reputation_observations_identity
    ON tenant_reputation_observations (identity_id, observed_at);
CREATE INDEX IF NOT EXISTS idx_tenant_reputation_observations_owner ON tenant_reputation_observations (owner_id);

CREATE TABLE IF NOT EXISTS tenant_reputation_scores (
    id                       UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    identity_id              UUID NOT NULL UNIQUE,
    score_v1                 DOUBLE PRECISION,
    below_threshold          BOOLEAN NOT NULL DEFAULT false,
    recency_component        DOUBLE PRECISION NOT NULL DEFAULT 0,
    frequency_component      DOUBLE PRECISION NOT NULL DEFAULT 0,
    stability_component      DOUBLE PRECISION NOT NULL DEFAULT 0,
    notices_penalty          DOUBLE PRECISION NOT NULL DEFAULT 0,
    tt_pack_penalty          DOUBLE PRECISION NOT NULL DEFAULT 0,
    observed_tenancies_count INTEGER NOT NULL DEFAULT 0,
    observed_periods_count   INTEGER NOT NULL DEFAULT 0,
    observation_window_start TIMESTAMPTZ,
    observation_window_end   TIMESTAMPTZ,
    realme_linked            BOOLEAN NOT NULL DEFAULT false,
    model_version            TEXT NOT NULL,
    computed_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_sh_pomrel_pending_push ON sh_pomrel_pending (pushed_at, created_at);

-- Only the operator's scope reaches identities and scores; an account sees the observations its
-- instances pushed.
ALTER TABLE tenant_reputation_identities ENABLE ROW LEVEL SECURITY;
ALTER TABLE tenant_reputation_identities FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS tenant_reputation_identities_admin ON tenant_reputation_identities;
CREATE POLICY tenant_reputation_identities_admin ON tenant_reputation_identities
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE tenant_reputation_scores ENABLE ROW LEVEL SECURITY;
ALTER TABLE tenant_reputation_scores FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS tenant_reputation_scores_admin ON tenant_reputation_scores;
CREATE POLICY tenant_reputation_scores_admin ON tenant_reputation_scores
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE tenant_reputation_observations ENABLE ROW LEVEL SECURITY;
ALTER TABLE tenant_reputation_observations FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS tenant_reputation_observations_owner ON tenant_reputation_observations;
CREATE POLICY tenant_reputation_observations_owner ON tenant_reputation_observations
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));
DROP POLICY IF EXISTS tenant_reputation_observations_admin ON tenant_reputation_observations;
CREATE POLICY tenant_reputation_observations_admin ON tenant_reputation_observations
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
