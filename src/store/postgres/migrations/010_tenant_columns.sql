-- Deactivation and bounce columns of tenants.

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS deactivated_at TIMESTAMPTZ;

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS email_bounced INTEGER NOT NULL DEFAULT 0;

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS email_bounce_reason TEXT;
