-- Photos of maintenance requests: the tenant's picture of the issue, later ones of the tradesperson.
-- The object lives in the document store under s3_key; uploader_role is "tenant" or "tradie".

CREATE TABLE IF NOT EXISTS maintenance_request_photos (
    id                     TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    owner_id               TEXT NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    request_id             TEXT NOT NULL REFERENCES maintenance_requests(id) ON DELETE CASCADE,
    s3_key                 TEXT NOT NULL,
    content_type           TEXT NOT NULL,
    size_bytes             INTEGER NOT NULL DEFAULT 0,
    uploaded_by_profile_id TEXT,
    uploader_role          TEXT NOT NULL,
    created_at             TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_maintenance_request_photos_request ON maintenance_request_photos (request_id);
