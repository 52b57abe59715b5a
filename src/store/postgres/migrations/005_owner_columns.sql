-- Sign-in, lockout, verification, deletion, Google, recovery, country and company columns of accounts.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS failed_login_attempts INTEGER NOT NULL DEFAULT 0;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS failed_totp_attempts INTEGER NOT NULL DEFAULT 0;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS failed_login_locked_until TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS email_verified_at TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS deletion_requested_at TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS google_id TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS google_email TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS totp_recovery_answers TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS totp_recovery_expires_at TIMESTAMPTZ;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS country TEXT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS company_name TEXT;
