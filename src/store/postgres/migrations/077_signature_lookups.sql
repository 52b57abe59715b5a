-- The public verification pages find signatures by document hash, the tenant's signing link finds
-- its request by the hash of its token (one request per token), the e-sign pages count a
-- document's pending requests, the nightly expiry finds pending requests past their link's end, and
-- the status page reads a request's events in order.

CREATE INDEX IF NOT EXISTS idx_document_signatures_hash ON document_signatures (document_hash);
CREATE UNIQUE INDEX IF NOT EXISTS idx_signing_requests_token ON signing_requests (token_hash);
CREATE INDEX IF NOT EXISTS idx_signing_requests_document_status ON signing_requests (document_id, status);
CREATE INDEX IF NOT EXISTS idx_signing_requests_status_expiry ON signing_requests (status, token_expires_at);
CREATE INDEX IF NOT EXISTS idx_signing_events_request ON signing_events (signing_request_id, created_at);
