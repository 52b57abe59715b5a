-- Sign-in, lockout, verification, deletion, Google, recovery, country and company columns of accounts.

ALTER TABLE owners ADD COLUMN failed_login_attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE owners ADD COLUMN failed_totp_attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE owners ADD COLUMN failed_login_locked_until TEXT;
ALTER TABLE owners ADD COLUMN email_verified_at TEXT;
ALTER TABLE owners ADD COLUMN deletion_requested_at TEXT;
ALTER TABLE owners ADD COLUMN google_id TEXT;
ALTER TABLE owners ADD COLUMN google_email TEXT;
ALTER TABLE owners ADD COLUMN totp_recovery_answers TEXT;
ALTER TABLE owners ADD COLUMN totp_recovery_expires_at TEXT;
ALTER TABLE owners ADD COLUMN country TEXT;
ALTER TABLE owners ADD COLUMN company_name TEXT;
