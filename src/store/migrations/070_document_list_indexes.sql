-- The document library reads every document of an owner newest first, each with its newest
-- signature, its newest signing request and the count of its live requests: these indexes keep
-- those per-document look-ups from scanning the signature and request tables.

CREATE INDEX IF NOT EXISTS idx_documents_owner_created ON documents (owner_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_document_signatures_document ON document_signatures (document_id, signed_at DESC);
CREATE INDEX IF NOT EXISTS idx_signing_requests_document ON signing_requests (document_id, created_at DESC);
