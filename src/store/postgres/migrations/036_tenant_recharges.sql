-- Utility recharges passed on to tenancies.

CREATE TABLE IF NOT EXISTS tenant_recharges (
    id                  UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL,
    tenancy_id          UUID NOT NULL,
    property_id         UUID NOT NULL,
    period_start        DATE NOT NULL,
    period_end          DATE NOT NULL,
    status              TEXT NOT NULL DEFAULT 'draft',
    total_cents         BIGINT NOT NULL DEFAULT 0,
    sent_at             TIMESTAMPTZ,
    paid_at             TIMESTAMPTZ,
    paid_transaction_id UUID,
    created_at          TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at          TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenant_recharges ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenant_recharges FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenant_recharges_owner ON tenant_recharges;

CREATE POLICY tenant_recharges_owner ON tenant_recharges
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenant_recharges_admin ON tenant_recharges;

CREATE POLICY tenant_recharges_admin ON tenant_recharges
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenant_recharges_owner ON tenant_recharges (owner_id, status);

CREATE INDEX IF NOT EXISTS idx_tenant_recharges_tenancy ON tenant_recharges (tenancy_id, period_start);

CREATE TABLE IF NOT EXISTS tenant_recharge_items (
    id           UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    recharge_id  UUID NOT NULL,
    owner_id     UUID NOT NULL,
    vendor       TEXT NOT NULL,
    bill_kind    TEXT,
    description  TEXT,
    amount_cents BIGINT NOT NULL DEFAULT 0,
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE tenant_recharge_items ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenant_recharge_items FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenant_recharge_items_owner ON tenant_recharge_items;

CREATE POLICY tenant_recharge_items_owner ON tenant_recharge_items
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS tenant_recharge_items_admin ON tenant_recharge_items;

CREATE POLICY tenant_recharge_items_admin ON tenant_recharge_items
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE INDEX IF NOT EXISTS idx_tenant_recharge_items_recharge ON tenant_recharge_items (recharge_id);
