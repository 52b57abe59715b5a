-- The applicant's rental profile: earlier addresses, referees, uploaded documents and the income
-- a connected bank shows; the views of shared profiles, the full-access links mailed to a share's
-- recipient and the counted views of identity documents through them.

CREATE TABLE IF NOT EXISTS tenant_rental_history (
    id                 UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id  UUID NOT NULL REFERENCES tenant_profiles (id) ON DELETE CASCADE,
    address            TEXT NOT NULL,
    landlord_name      TEXT,
    landlord_email     TEXT,
    landlord_phone     TEXT,
    start_date         DATE,
    end_date           DATE,
    weekly_rent_cents  BIGINT,
    reason_for_leaving TEXT,
    created_at         TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_tenant_rental_history_profile ON tenant_rental_history (tenant_profile_id);

CREATE TABLE IF NOT EXISTS tenant_references (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id UUID NOT NULL REFERENCES tenant_profiles (id) ON DELETE CASCADE,
    ref_type          TEXT NOT NULL,
    name              TEXT NOT NULL,
    email             TEXT,
    phone             TEXT,
    relationship      TEXT,
    notes             TEXT,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_tenant_references_profile ON tenant_references (tenant_profile_id);

CREATE TABLE IF NOT EXISTS tenant_profile_documents (
    id                UUID NOT NULL PRIMARY KEY,
    tenant_profile_id UUID NOT NULL REFERENCES tenant_profiles (id) ON DELETE CASCADE,
    doc_type          TEXT NOT NULL,
    s3_key            TEXT NOT NULL,
    original_filename TEXT,
    content_type      TEXT NOT NULL,
    size_bytes        BIGINT,
    description       TEXT NOT NULL,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_tenant_profile_documents_type ON tenant_profile_documents (tenant_profile_id, doc_type);

-- Written by the bank-feed sync; amount_cents > 0 (credits only).
CREATE TABLE IF NOT EXISTS applicant_income_transactions (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id UUID NOT NULL REFERENCES tenant_profiles (id) ON DELETE CASCADE,
    txn_date          DATE NOT NULL,
    description       TEXT,
    amount_cents      BIGINT NOT NULL,
    category          TEXT,
    counterparty      TEXT,
    provider_txn_id   TEXT NOT NULL,
    hidden            BOOLEAN NOT NULL DEFAULT false,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_applicant_income_provider ON applicant_income_transactions (tenant_profile_id, provider_txn_id);
CREATE INDEX IF NOT EXISTS idx_applicant_income_visible ON applicant_income_transactions (tenant_profile_id, hidden, txn_date);

CREATE TABLE IF NOT EXISTS profile_share_views (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    profile_share_id  TEXT NOT NULL REFERENCES profile_shares (id) ON DELETE CASCADE,
    viewer_name       TEXT,
    viewer_email      TEXT,
    viewer_ip         TEXT,
    viewer_user_agent TEXT,
    viewed_at         TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_profile_share_views_share ON profile_share_views (profile_share_id);

CREATE TABLE IF NOT EXISTS full_access_tokens (
    id               UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    profile_share_id TEXT NOT NULL REFERENCES profile_shares (id) ON DELETE CASCADE,
    token_hash       TEXT NOT NULL,
    expires_at       TIMESTAMPTZ NOT NULL,
    created_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_full_access_tokens_hash ON full_access_tokens (token_hash);

-- Views of one identity document through one share: at most three.
CREATE TABLE IF NOT EXISTS share_document_views (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    share_id    TEXT NOT NULL REFERENCES profile_shares (id) ON DELETE CASCADE,
    document_id UUID NOT NULL,
    views       INTEGER NOT NULL DEFAULT 0,
    updated_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_share_document_views_doc ON share_document_views (share_id, document_id);

CREATE INDEX IF NOT EXISTS idx_profile_shares_recipient ON profile_shares (tenant_profile_id, lower(recipient_email), expires_at);
