-- Public property-manager profiles: office and agent rows imported from the public register of
-- licensed agents (no writer in this system besides views, claims, the editor and opt-outs), the
-- enquiries released to them after the enquirer confirmed their address, and the opt-out log.
CREATE TABLE IF NOT EXISTS public_pm_profiles (
    id                     UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    -- "office" or "agent".
    kind                   TEXT NOT NULL DEFAULT 'office',
    parent_id              UUID,
    name                   TEXT,
    brand                  TEXT,
    slug                   TEXT,
    city                   TEXT,
    city_slug              TEXT,
    job_title              TEXT,
    intro_html             TEXT,
    suburbs                TEXT[],
    logo_s3_key            TEXT,
    listing_count          BIGINT DEFAULT 0,
    view_count             INTEGER NOT NULL DEFAULT 0,
    email_enquiry          TEXT,
    claimed_owner_id       UUID,
    claimed_at             TIMESTAMPTZ,
    claim_verified_via     TEXT,
    -- SHA-256 hex of the open claim code, never the code itself.
    claim_token            TEXT,
    claim_token_expires_at TIMESTAMPTZ,
    opted_out_at           TIMESTAMPTZ,
    opted_out_reason       TEXT,
    hidden                 BOOLEAN NOT NULL DEFAULT false,
    last_scraped_at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at             TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_slug_city ON public_pm_profiles (slug, city_slug);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_parent ON public_pm_profiles (parent_id, kind, listing_count DESC);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_city ON public_pm_profiles (city_slug, kind, listing_count DESC);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_claim_token ON public_pm_profiles (claim_token);
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_claimed_owner ON public_pm_profiles (claimed_owner_id);

CREATE TABLE IF NOT EXISTS public_pm_enquiries (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    profile_id        UUID NOT NULL,
    from_name         TEXT NOT NULL,
    from_email        TEXT NOT NULL,
    from_phone        TEXT,
    message           TEXT NOT NULL,
    source_page       TEXT NOT NULL DEFAULT '',
    ip                TEXT,
    user_agent        TEXT NOT NULL DEFAULT '',
    -- "tenant" or "landlord".
    contact_role      TEXT,
    consent_marketing BOOLEAN NOT NULL DEFAULT false,
    delivered_to      TEXT,
    delivered_at      TIMESTAMPTZ,
    created_at        TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_public_pm_enquiries_profile ON public_pm_enquiries (profile_id, created_at);

CREATE TABLE IF NOT EXISTS public_pm_optouts (
    id           UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    profile_id   UUID NOT NULL,
    verified_via TEXT NOT NULL,
    reason       TEXT NOT NULL,
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_public_pm_optouts_profile ON public_pm_optouts (profile_id, created_at);

-- Mailed requests about a profile (a claim link, an opt-out link), read only by their hourly caps
-- per profile and per client address.
CREATE TABLE IF NOT EXISTS public_pm_profile_requests (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    profile_id UUID NOT NULL,
    -- "claim" or "optout".
    kind       TEXT NOT NULL,
    client_ip  TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_public_pm_profile_requests_profile ON public_pm_profile_requests (profile_id, kind, created_at);
CREATE INDEX IF NOT EXISTS idx_public_pm_profile_requests_client ON public_pm_profile_requests (client_ip, created_at);
