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
    id                      UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    pm_owner_id             UUID NOT NULL,
    owner_id                UUID NOT NULL,
    property_id             UUID NOT NULL,
    ll_email                TEXT NOT NULL,
    ll_name                 TEXT,
    invite_token            TEXT NOT NULL UNIQUE,
    invite_token_expires_at TIMESTAMPTZ NOT NULL,
    consent_confirmed       BOOLEAN NOT NULL DEFAULT false,
    accepted_at             TIMESTAMPTZ,
    declined_at             TIMESTAMPTZ,
    assignment_id           UUID,
    created_at              TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_pm_management_invites_owner ON pm_management_invites (owner_id, created_at);

ALTER TABLE pm_management_invites ENABLE ROW LEVEL SECURITY;

ALTER TABLE pm_management_invites FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS pm_management_invites_owner ON pm_management_invites;

CREATE POLICY pm_management_invites_owner ON pm_management_invites
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS pm_management_invites_admin ON pm_management_invites;

CREATE POLICY pm_management_invites_admin ON pm_management_invites
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));
