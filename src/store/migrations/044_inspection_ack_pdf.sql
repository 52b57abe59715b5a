-- Completion, tenant comment, report document and e-sign request of inspections.

ALTER TABLE inspections ADD COLUMN completed_at TEXT;
ALTER TABLE inspections ADD COLUMN tenant_comment TEXT CHECK (tenant_comment IS NULL OR LENGTH(tenant_comment) <= 1000);
ALTER TABLE inspections ADD COLUMN document_id TEXT REFERENCES documents(id) ON DELETE SET NULL;
ALTER TABLE inspections ADD COLUMN esign_ceremony_id TEXT REFERENCES signing_requests(id) ON DELETE SET NULL;

UPDATE inspections SET completed_at = updated_at WHERE status = 'completed';

CREATE INDEX IF NOT EXISTS idx_inspections_signoff_open ON inspections (completed_at) WHERE signoff_requested_at IS NOT NULL AND tenant_acknowledged_at IS NULL;
