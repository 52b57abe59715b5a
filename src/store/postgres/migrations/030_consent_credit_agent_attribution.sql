-- Applicant consents and credit checks; the acting account of inspections and maintenance.

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS consent_credit_check BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE tenant_profiles ADD COLUMN IF NOT EXISTS consent_background_check BOOLEAN NOT NULL DEFAULT false;

CREATE TABLE IF NOT EXISTS applicant_consent_log (
    id                   UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id    UUID NOT NULL,
    consent_type         TEXT NOT NULL CHECK (consent_type IN ('credit_check', 'background_check')),
    consented            BOOLEAN NOT NULL,
    ip_address           TEXT,
    consent_text_version TEXT NOT NULL DEFAULT '1.0',
    created_at           TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE applicant_consent_log ENABLE ROW LEVEL SECURITY;

ALTER TABLE applicant_consent_log FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS applicant_consent_log_profile ON applicant_consent_log;

CREATE POLICY applicant_consent_log_profile ON applicant_consent_log
    USING (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid)
    WITH CHECK (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid);

DROP POLICY IF EXISTS applicant_consent_log_admin ON applicant_consent_log;

CREATE POLICY applicant_consent_log_admin ON applicant_consent_log
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS credit_report_cache (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    tenant_profile_id UUID NOT NULL,
    requested_at      TIMESTAMPTZ NOT NULL DEFAULT now(),
    expires_at        TIMESTAMPTZ NOT NULL,
    raw_response      TEXT,
    report_s3_key     TEXT
);

ALTER TABLE credit_report_cache ENABLE ROW LEVEL SECURITY;

ALTER TABLE credit_report_cache FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS credit_report_cache_profile ON credit_report_cache;

CREATE POLICY credit_report_cache_profile ON credit_report_cache
    USING (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid)
    WITH CHECK (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid);

DROP POLICY IF EXISTS credit_report_cache_admin ON credit_report_cache;

CREATE POLICY credit_report_cache_admin ON credit_report_cache
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

CREATE TABLE IF NOT EXISTS credit_report_requests (
    id                UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    cache_id          UUID,
    tenant_profile_id UUID NOT NULL,
    owner_id          UUID NOT NULL,
    stripe_charge_id  TEXT,
    amount_cents      BIGINT NOT NULL,
    status            TEXT NOT NULL DEFAULT 'pending_payment' CHECK (status IN ('pending_payment', 'pending_report', 'ready', 'failed')),
    refund_id         TEXT,
    requested_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

ALTER TABLE credit_report_requests ENABLE ROW LEVEL SECURITY;

ALTER TABLE credit_report_requests FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS credit_report_requests_owner ON credit_report_requests;

CREATE POLICY credit_report_requests_owner ON credit_report_requests
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS credit_report_requests_profile ON credit_report_requests;

CREATE POLICY credit_report_requests_profile ON credit_report_requests
    USING (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid)
    WITH CHECK (tenant_profile_id = NULLIF(current_setting('app.current_profile_id', true), '')::uuid);

DROP POLICY IF EXISTS credit_report_requests_admin ON credit_report_requests;

CREATE POLICY credit_report_requests_admin ON credit_report_requests
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');

ALTER TABLE inspections ADD COLUMN IF NOT EXISTS performed_by_owner_id UUID;

ALTER TABLE maintenance_requests ADD COLUMN IF NOT EXISTS requested_by_owner_id UUID;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE applicant_consent_log ADD CONSTRAINT applicant_consent_log_tenant_profile_id_fkey FOREIGN KEY (tenant_profile_id) REFERENCES tenant_profiles (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE credit_report_cache ADD CONSTRAINT credit_report_cache_tenant_profile_id_fkey FOREIGN KEY (tenant_profile_id) REFERENCES tenant_profiles (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE credit_report_requests ADD CONSTRAINT credit_report_requests_cache_id_fkey FOREIGN KEY (cache_id) REFERENCES credit_report_cache (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE credit_report_requests ADD CONSTRAINT credit_report_requests_tenant_profile_id_fkey FOREIGN KEY (tenant_profile_id) REFERENCES tenant_profiles (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE credit_report_requests ADD CONSTRAINT credit_report_requests_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE inspections ADD CONSTRAINT inspections_performed_by_owner_id_fkey FOREIGN KEY (performed_by_owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE maintenance_requests ADD CONSTRAINT maintenance_requests_requested_by_owner_id_fkey FOREIGN KEY (requested_by_owner_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
