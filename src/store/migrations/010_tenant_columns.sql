-- Deactivation and bounce columns of tenants.

ALTER TABLE tenants ADD COLUMN deactivated_at TEXT;
ALTER TABLE tenants ADD COLUMN email_bounced INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tenants ADD COLUMN email_bounce_reason TEXT;
