-- Public-site actions held until the e-mailed link is opened.

CREATE TABLE IF NOT EXISTS pending_verified_actions (
    id           UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    kind         TEXT NOT NULL,
    verify_email TEXT NOT NULL,
    payload      TEXT NOT NULL,
    created_ip   TEXT,
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now(),
    expires_at   TIMESTAMPTZ NOT NULL,
    consumed_at  TIMESTAMPTZ
);

CREATE INDEX IF NOT EXISTS idx_pva_email_created ON pending_verified_actions (verify_email, created_at);

CREATE INDEX IF NOT EXISTS idx_pva_expires ON pending_verified_actions (expires_at);

CREATE INDEX IF NOT EXISTS idx_pva_ip_created ON pending_verified_actions (created_ip, created_at);
