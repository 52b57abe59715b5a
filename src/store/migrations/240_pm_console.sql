-- The property manager's console: indexes of the figures its home reads, one compliance item per
-- title and account (the default checklist is added once), and management invitations, whose
-- link token is kept only as its SHA-256 digest.

CREATE INDEX IF NOT EXISTS idx_properties_owner_contact ON properties (owner_id, landlord_contact_id);
CREATE INDEX IF NOT EXISTS idx_owner_statements_owner_status ON owner_statements (owner_id, status);
CREATE INDEX IF NOT EXISTS idx_trust_ledger_entries_owner_contact ON trust_ledger_entries (owner_id, landlord_contact_id);
CREATE INDEX IF NOT EXISTS idx_pm_compliance_items_owner_expiry ON pm_compliance_items (owner_id, expiry_date);
CREATE INDEX IF NOT EXISTS idx_pm_directory_leads_pm_contacted ON pm_directory_leads (pm_owner_id, contacted_at, created_at);

DELETE FROM pm_compliance_items WHERE EXISTS (SELECT 1 FROM pm_compliance_items o WHERE o.owner_id = pm_compliance_items.owner_id
    AND o.title = pm_compliance_items.title AND (o.created_at < pm_compliance_items.created_at
    OR (o.created_at = pm_compliance_items.created_at AND o.id < pm_compliance_items.id)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_pm_compliance_items_owner_title ON pm_compliance_items (owner_id, title);

CREATE TABLE IF NOT EXISTS pm_management_invites (
    id                      TEXT NOT NULL PRIMARY KEY,
    pm_owner_id             TEXT NOT NULL,
    owner_id                TEXT NOT NULL,
    property_id             TEXT NOT NULL,
    ll_email                TEXT NOT NULL,
    ll_name                 TEXT,
    invite_token            TEXT NOT NULL UNIQUE,
    invite_token_expires_at TEXT NOT NULL,
    consent_confirmed       INTEGER NOT NULL DEFAULT 0,
    accepted_at             TEXT,
    declined_at             TEXT,
    assignment_id           TEXT,
    created_at              TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_pm_management_invites_owner ON pm_management_invites (owner_id, created_at);
