-- The dashboard asks whether the owner has any tradesperson, custom template, completed signing
-- request or tenancy agreement. Each question reads the first row of an owner-first index in its
-- order; these tables had no such index (or none with the document type), so the question read
-- every row of the table for an owner who has none.
CREATE INDEX IF NOT EXISTS idx_tradies_owner ON tradies (owner_id, created_at);
CREATE INDEX IF NOT EXISTS idx_custom_templates_owner ON custom_templates (owner_id, created_at);
CREATE INDEX IF NOT EXISTS idx_signing_requests_owner_status ON signing_requests (owner_id, status, created_at);
CREATE INDEX IF NOT EXISTS idx_documents_owner_type ON documents (owner_id, doc_type, created_at);
