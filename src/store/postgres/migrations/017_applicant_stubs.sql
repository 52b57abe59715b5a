-- Applicant profiles (reduced, when missing) and profile shares, read by landlord pages.

CREATE TABLE IF NOT EXISTS tenant_profiles (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS profile_shares (
    id                TEXT PRIMARY KEY DEFAULT replace(gen_random_uuid()::text, '-', ''),
    tenant_profile_id UUID NOT NULL,
    recipient_email   TEXT NOT NULL,
    recipient_name    TEXT,
    share_token       TEXT NOT NULL UNIQUE,
    share_type        TEXT NOT NULL DEFAULT 'external',
    owner_id          UUID,
    expires_at        TIMESTAMPTZ,
    first_viewed_at   TIMESTAMPTZ,
    revoked_at        TIMESTAMPTZ,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE profile_shares ADD CONSTRAINT profile_shares_tenant_profile_id_fkey FOREIGN KEY (tenant_profile_id) REFERENCES tenant_profiles (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
