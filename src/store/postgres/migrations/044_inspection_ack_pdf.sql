-- Completion, tenant comment, report document and e-sign request of inspections.

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS completed_at TIMESTAMPTZ;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS tenant_comment TEXT CHECK (tenant_comment IS NULL OR LENGTH(tenant_comment) <= 1000);

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS document_id UUID;

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS esign_ceremony_id UUID;

UPDATE inspections SET completed_at = updated_at WHERE status = 'completed';

CREATE INDEX IF NOT EXISTS idx_inspections_signoff_open ON inspections (completed_at) WHERE signoff_requested_at IS NOT NULL AND tenant_acknowledged_at IS NULL;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_document_id_fkey FOREIGN KEY (document_id) REFERENCES documents (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_esign_ceremony_id_fkey FOREIGN KEY (esign_ceremony_id) REFERENCES signing_requests (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
