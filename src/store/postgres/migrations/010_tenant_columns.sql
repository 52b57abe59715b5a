-- Deactivation and bounce columns of tenants.

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS deactivated_at TIMESTAMPTZ;

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS email_bounced BOOLEAN NOT NULL DEFAULT false;

ALTER TABLE tenants ADD COLUMN IF NOT EXISTS email_bounce_reason TEXT;
