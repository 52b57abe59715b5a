-- Anonymous money history by national address id, shared by every account: rent received and
-- expenses recorded against an address, with no owner, property, tenancy or transaction.

CREATE TABLE IF NOT EXISTS rent_history (
    id              TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    linz_address_id INTEGER NOT NULL,
    amount_cents    INTEGER NOT NULL,
    txn_date        TEXT NOT NULL,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rent_history_address ON rent_history (linz_address_id, txn_date);

CREATE TABLE IF NOT EXISTS expense_history (
    id              TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    linz_address_id INTEGER NOT NULL,
    category        TEXT NOT NULL,
    amount_cents    INTEGER NOT NULL,
    expense_date    TEXT NOT NULL,
    created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_expense_history_address ON expense_history (linz_address_id, expense_date);
