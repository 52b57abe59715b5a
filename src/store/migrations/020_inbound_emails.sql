-- E-mails received through the landlord alias, recorded once each.

CREATE TABLE IF NOT EXISTS inbound_emails (
    id           TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id     TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    message_id   TEXT NOT NULL,
    from_email   TEXT NOT NULL,
    from_name    TEXT,
    to_email     TEXT NOT NULL,
    subject      TEXT NOT NULL DEFAULT '',
    body_preview TEXT,
    tenant_id    TEXT REFERENCES tenants(id),
    crm_entry_id TEXT REFERENCES crm_log(id) ON DELETE SET NULL,
    processed_at TEXT NOT NULL DEFAULT (datetime('now')),
    created_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_inbound_emails_msgid ON inbound_emails (message_id);
CREATE INDEX IF NOT EXISTS idx_inbound_emails_owner ON inbound_emails (owner_id, processed_at DESC);
