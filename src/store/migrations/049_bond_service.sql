-- Bond service: the state of the connection's tokens ("ACTIVE" or "EXPIRED", NULL reads as active)
-- and the landlord registration; bond refund claims ("draft", "proposed", "agreed", "disputed",
-- "lodged") with their itemised deductions.

ALTER TABLE bond_connections ADD COLUMN token_status TEXT;
ALTER TABLE bond_connections ADD COLUMN registration_submission_id TEXT;

CREATE TABLE IF NOT EXISTS bond_refund_claims (
    id                     TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id               TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    tenancy_id             TEXT NOT NULL REFERENCES tenancies(id) ON DELETE CASCADE,
    status                 TEXT NOT NULL DEFAULT 'draft',
    bond_total_cents       INTEGER NOT NULL DEFAULT 0,
    response_token         TEXT,
    response_token_expires TEXT,
    tenant_response_note   TEXT,
    proposed_at            TEXT,
    responded_at           TEXT,
    mbie_submission_id     TEXT,
    lodged_at              TEXT,
    created_at             TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at             TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_bond_refund_claims_tenancy ON bond_refund_claims (tenancy_id, created_at);
CREATE INDEX IF NOT EXISTS idx_bond_refund_claims_token ON bond_refund_claims (response_token);

CREATE TABLE IF NOT EXISTS bond_refund_deductions (
    id           TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    claim_id     TEXT NOT NULL REFERENCES bond_refund_claims(id) ON DELETE CASCADE,
    reason       TEXT NOT NULL,
    amount_cents INTEGER NOT NULL,
    created_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_bond_refund_deductions_claim ON bond_refund_deductions (claim_id, created_at);
