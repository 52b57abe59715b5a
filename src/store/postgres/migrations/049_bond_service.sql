-- Bond service: the state of the connection's tokens ("ACTIVE" or "EXPIRED", NULL reads as active)
-- and the landlord registration; bond refund claims ("draft", "proposed", "agreed", "disputed",
-- "lodged") with their itemised deductions.

ALTER TABLE bond_connections ADD COLUMN IF NOT EXISTS token_status TEXT;

ALTER TABLE bond_connections ADD COLUMN IF NOT EXISTS registration_submission_id TEXT;

CREATE TABLE IF NOT EXISTS bond_refund_claims (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    tenancy_id             UUID NOT NULL,
    status                 TEXT NOT NULL DEFAULT 'draft',
    bond_total_cents       BIGINT NOT NULL DEFAULT 0,
    response_token         TEXT,
    response_token_expires TIMESTAMPTZ,
    tenant_response_note   TEXT,
    proposed_at            TIMESTAMPTZ,
    responded_at           TIMESTAMPTZ,
    mbie_submission_id     TEXT,
    lodged_at              TIMESTAMPTZ,
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at             TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE bond_refund_claims ENABLE ROW LEVEL SECURITY;

ALTER TABLE bond_refund_claims FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS bond_refund_claims_owner ON bond_refund_claims;

CREATE POLICY bond_refund_claims_owner ON bond_refund_claims
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS bond_refund_claims_admin ON bond_refund_claims;

CREATE POLICY bond_refund_claims_admin ON bond_refund_claims
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_bond_refund_claims_tenancy ON bond_refund_claims (tenancy_id, created_at);

CREATE INDEX IF NOT EXISTS idx_bond_refund_claims_token ON bond_refund_claims (response_token);

CREATE TABLE IF NOT EXISTS bond_refund_deductions (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id     UUID NOT NULL,
    claim_id     UUID NOT NULL,
    reason       TEXT NOT NULL,
    amount_cents BIGINT NOT NULL,
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE bond_refund_deductions ENABLE ROW LEVEL SECURITY;

ALTER TABLE bond_refund_deductions FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS bond_refund_deductions_owner ON bond_refund_deductions;

CREATE POLICY bond_refund_deductions_owner ON bond_refund_deductions
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS bond_refund_deductions_admin ON bond_refund_deductions;

CREATE POLICY bond_refund_deductions_admin ON bond_refund_deductions
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_bond_refund_deductions_claim ON bond_refund_deductions (claim_id, created_at);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE bond_refund_claims ADD CONSTRAINT bond_refund_claims_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE bond_refund_claims ADD CONSTRAINT bond_refund_claims_tenancy_id_fkey FOREIGN KEY (tenancy_id) REFERENCES tenancies (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE bond_refund_deductions ADD CONSTRAINT bond_refund_deductions_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE bond_refund_deductions ADD CONSTRAINT bond_refund_deductions_claim_id_fkey FOREIGN KEY (claim_id) REFERENCES bond_refund_claims (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
