-- Supplier e-invoices received through the accounting service.

CREATE TABLE IF NOT EXISTS peppol_inbound_log (
    id                  TEXT NOT NULL PRIMARY KEY,
    owner_id            TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    xero_invoice_id     TEXT NOT NULL,
    supplier_name       TEXT,
    supplier_nzbn       TEXT,
    amount_cents        INTEGER,
    issue_date          TEXT,
    due_date            TEXT,
    reference           TEXT,
    matched_expense_id  TEXT REFERENCES expenses(id) ON DELETE SET NULL,
    matched_property_id TEXT REFERENCES properties(id) ON DELETE SET NULL,
    match_confidence    TEXT NOT NULL,
    created_at          TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (owner_id, xero_invoice_id)
);
