-- Photos of maintenance requests: the tenant's picture of the issue, later ones of the tradesperson.
-- The object lives in the document store under s3_key; uploader_role is "tenant" or "tradie".

CREATE TABLE IF NOT EXISTS maintenance_request_photos (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id               UUID NOT NULL,
    request_id             UUID NOT NULL,
    s3_key                 TEXT NOT NULL,
    content_type           TEXT NOT NULL,
    size_bytes             INTEGER NOT NULL DEFAULT 0,
    uploaded_by_profile_id UUID,
    uploader_role          TEXT NOT NULL,
    created_at             TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE maintenance_request_photos ENABLE ROW LEVEL SECURITY;

ALTER TABLE maintenance_request_photos FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS maintenance_request_photos_owner ON maintenance_request_photos;

CREATE POLICY maintenance_request_photos_owner ON maintenance_request_photos
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS maintenance_request_photos_admin ON maintenance_request_photos;

CREATE POLICY maintenance_request_photos_admin ON maintenance_request_photos
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE INDEX IF NOT EXISTS idx_maintenance_request_photos_request ON maintenance_request_photos (request_id);

DO $$ BEGIN
    ALTER TABLE maintenance_request_photos ADD CONSTRAINT maintenance_request_photos_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_request_photos ADD CONSTRAINT maintenance_request_photos_request_id_fkey FOREIGN KEY (request_id) REFERENCES maintenance_requests (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
