-- When an operator's pending second-factor key was made: the set-up page shows the key it made a
-- few minutes before again, rather than replacing on every load the key an authenticator app may
-- already hold, and makes a new one once that one has stood unconfirmed too long.
ALTER TABLE admin_users ADD COLUMN IF NOT EXISTS totp_pending_at TIMESTAMPTZ;
