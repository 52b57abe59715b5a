-- Utility recharges passed on to tenancies.

CREATE TABLE IF NOT EXISTS tenant_recharges (
    id                  TEXT PRIMARY KEY,
    owner_id            TEXT NOT NULL,
    tenancy_id          TEXT NOT NULL,
    property_id         TEXT NOT NULL,
    period_start        TEXT NOT NULL,
    period_end          TEXT NOT NULL,
    status              TEXT NOT NULL DEFAULT 'draft',
    total_cents         INTEGER NOT NULL DEFAULT 0,
    sent_at             TEXT,
    paid_at             TEXT,
    paid_transaction_id TEXT,
    created_at          TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at          TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tenant_recharges_owner ON tenant_recharges (owner_id, status);
CREATE INDEX IF NOT EXISTS idx_tenant_recharges_tenancy ON tenant_recharges (tenancy_id, period_start);

CREATE TABLE IF NOT EXISTS tenant_recharge_items (
    id           TEXT PRIMARY KEY,
    recharge_id  TEXT NOT NULL,
    owner_id     TEXT NOT NULL,
    vendor       TEXT NOT NULL,
    bill_kind    TEXT,
    description  TEXT,
    amount_cents INTEGER NOT NULL DEFAULT 0,
    created_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tenant_recharge_items_recharge ON tenant_recharge_items (recharge_id);
