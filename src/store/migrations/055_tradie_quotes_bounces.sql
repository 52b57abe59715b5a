-- Quotes and invoices that tradespeople send for a maintenance job; bounce and complaint notices
-- of outgoing mail.

CREATE TABLE IF NOT EXISTS tradie_quotes (
    id                     TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id               TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    maintenance_request_id TEXT NOT NULL REFERENCES maintenance_requests(id) ON DELETE CASCADE,
    tradie_id              TEXT NOT NULL REFERENCES tradies(id),
    uploader_profile_id    TEXT NOT NULL REFERENCES tenant_profiles(id),
    amount_cents           INTEGER NOT NULL,
    description            TEXT,
    -- "submitted", then "accepted" or "declined".
    status                 TEXT NOT NULL DEFAULT 'submitted',
    created_at             TEXT NOT NULL DEFAULT (datetime('now')),
    decided_at             TEXT
);
CREATE INDEX IF NOT EXISTS idx_tradie_quotes_request ON tradie_quotes (maintenance_request_id, created_at);

CREATE TABLE IF NOT EXISTS tradie_invoices (
    id                     TEXT NOT NULL PRIMARY KEY,
    owner_id               TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    maintenance_request_id TEXT NOT NULL REFERENCES maintenance_requests(id) ON DELETE CASCADE,
    tradie_id              TEXT NOT NULL REFERENCES tradies(id),
    uploader_profile_id    TEXT NOT NULL REFERENCES tenant_profiles(id),
    amount_cents           INTEGER NOT NULL,
    description            TEXT,
    document_key           TEXT,
    document_filename      TEXT,
    -- "submitted", then "paid".
    status                 TEXT NOT NULL DEFAULT 'submitted',
    created_at             TEXT NOT NULL DEFAULT (datetime('now')),
    paid_at                TEXT
);
CREATE INDEX IF NOT EXISTS idx_tradie_invoices_request ON tradie_invoices (maintenance_request_id, created_at);

CREATE TABLE IF NOT EXISTS email_bounces (
    id                TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    -- "Bounce" or "Complaint".
    notification_type TEXT NOT NULL,
    bounce_type       TEXT,
    bounce_subtype    TEXT,
    recipient         TEXT NOT NULL,
    sender            TEXT,
    subject           TEXT,
    message_id        TEXT,
    diagnostic        TEXT,
    raw_json          TEXT,
    created_at        TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_email_bounces_recipient ON email_bounces (recipient);
