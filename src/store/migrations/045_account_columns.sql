-- Account columns used by verification, sign-up attribution, suspension, recovery, agent teams,
-- open-banking sync limits, bond refunds and the public property-manager directory;
-- the acceptance time of access grants (a grant counts only once accepted).

ALTER TABLE owners ADD COLUMN email_verify_token TEXT;
ALTER TABLE owners ADD COLUMN email_verify_expires_at TEXT;
ALTER TABLE owners ADD COLUMN signup_source TEXT;
ALTER TABLE owners ADD COLUMN signup_referrer TEXT;
ALTER TABLE owners ADD COLUMN signup_utm_source TEXT;
ALTER TABLE owners ADD COLUMN signup_utm_medium TEXT;
ALTER TABLE owners ADD COLUMN signup_utm_campaign TEXT;
ALTER TABLE owners ADD COLUMN locked_reason TEXT;
ALTER TABLE owners ADD COLUMN totp_recovery_token TEXT;
ALTER TABLE owners ADD COLUMN agent_parent_pm_id TEXT REFERENCES owners(id);
ALTER TABLE owners ADD COLUMN cdr_syncs_today INTEGER NOT NULL DEFAULT 0;
ALTER TABLE owners ADD COLUMN cdr_sync_date TEXT;
ALTER TABLE owners ADD COLUMN bank_number TEXT;
ALTER TABLE owners ADD COLUMN branch_number TEXT;
ALTER TABLE owners ADD COLUMN account_number TEXT;
ALTER TABLE owners ADD COLUMN account_suffix TEXT;
ALTER TABLE owners ADD COLUMN pm_dba TEXT;
ALTER TABLE owners ADD COLUMN pm_phone TEXT;
-- A JSON array of texts.
ALTER TABLE owners ADD COLUMN pm_service_areas TEXT;
ALTER TABLE owners ADD COLUMN pm_fee_mgmt_from REAL;
ALTER TABLE owners ADD COLUMN pm_fee_mgmt_to REAL;
ALTER TABLE owners ADD COLUMN pm_fee_mgmt_gst INTEGER;
ALTER TABLE owners ADD COLUMN pm_fee_letting TEXT;
ALTER TABLE owners ADD COLUMN pm_fee_inspection TEXT;
ALTER TABLE owners ADD COLUMN pm_fee_markup TEXT;

ALTER TABLE owner_access ADD COLUMN accepted_at TEXT;
