-- Anonymous money history by national address id, shared by every account: rent received and
-- expenses recorded against an address, with no owner, property, tenancy or transaction.

CREATE TABLE IF NOT EXISTS rent_history (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    linz_address_id BIGINT NOT NULL,
    amount_cents    BIGINT NOT NULL,
    txn_date        DATE NOT NULL,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_rent_history_address ON rent_history (linz_address_id, txn_date);

CREATE TABLE IF NOT EXISTS expense_history (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    linz_address_id BIGINT NOT NULL,
    category        TEXT NOT NULL,
    amount_cents    BIGINT NOT NULL,
    expense_date    DATE NOT NULL,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_expense_history_address ON expense_history (linz_address_id, expense_date);
