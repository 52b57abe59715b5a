-- Supplier e-invoices received through the accounting service.

CREATE TABLE IF NOT EXISTS peppol_inbound_log (
    id                  UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id            UUID NOT NULL,
    xero_invoice_id     TEXT NOT NULL,
    supplier_name       TEXT,
    supplier_nzbn       TEXT,
    amount_cents        BIGINT,
    issue_date          DATE,
    due_date            DATE,
    reference           TEXT,
    matched_expense_id  UUID,
    matched_property_id UUID,
    match_confidence    TEXT NOT NULL,
    created_at          TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, xero_invoice_id)
);

ALTER TABLE peppol_inbound_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE peppol_inbound_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS peppol_inbound_log_owner ON peppol_inbound_log;

CREATE POLICY peppol_inbound_log_owner ON peppol_inbound_log
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS peppol_inbound_log_admin ON peppol_inbound_log;

CREATE POLICY peppol_inbound_log_admin ON peppol_inbound_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE peppol_inbound_log ADD CONSTRAINT peppol_inbound_log_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE peppol_inbound_log ADD CONSTRAINT peppol_inbound_log_matched_expense_id_fkey FOREIGN KEY (matched_expense_id) REFERENCES expenses (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE peppol_inbound_log ADD CONSTRAINT peppol_inbound_log_matched_property_id_fkey FOREIGN KEY (matched_property_id) REFERENCES properties (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
