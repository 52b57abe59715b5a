-- Account columns used by verification, sign-up attribution, suspension, recovery, agent teams,
-- open-banking sync limits, bond refunds and the public property-manager directory;
-- the acceptance time of access grants (a grant counts only once accepted).

ALTER TABLE owners ADD COLUMN IF NOT EXISTS email_verify_token TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS email_verify_expires_at TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS signup_source TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS signup_referrer TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS signup_utm_source TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS signup_utm_medium TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS signup_utm_campaign TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS locked_reason TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS totp_recovery_token TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS agent_parent_pm_id UUID;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS cdr_syncs_today INTEGER NOT NULL DEFAULT 0;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS cdr_sync_date DATE;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS bank_number TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS branch_number TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS account_number TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS account_suffix TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_dba TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_phone TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_service_areas TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_mgmt_from DOUBLE PRECISION;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_mgmt_to DOUBLE PRECISION;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_mgmt_gst BOOLEAN;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_letting TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_inspection TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS pm_fee_markup TEXT;

ALTER TABLE owner_access ADD COLUMN IF NOT EXISTS accepted_at TIMESTAMPTZ;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE owners ADD CONSTRAINT owners_agent_parent_pm_id_fkey FOREIGN KEY (agent_parent_pm_id) REFERENCES owners (id) DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
