-- The account archive lists the owner's latest 2,000 communications, every maintenance request and
-- every signature newest first: read in that order from these indexes, instead of sorting all of
-- the owner's rows to keep the first.
CREATE INDEX IF NOT EXISTS idx_crm_log_owner_created ON crm_log (owner_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_maintenance_owner_created ON maintenance_requests (owner_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_document_signatures_owner_signed ON document_signatures (owner_id, signed_at DESC, id DESC);
