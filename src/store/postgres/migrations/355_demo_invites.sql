-- Requests for a link to the read-only demo: one row per accepted request, read only by the
-- hourly caps per address and per client address.
CREATE TABLE IF NOT EXISTS demo_invites (
    id          UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    email       TEXT NOT NULL,
    source      TEXT NOT NULL,
    created_ip  TEXT,
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS idx_demo_invites_email_created ON demo_invites (email, created_at);
CREATE INDEX IF NOT EXISTS idx_demo_invites_ip_created ON demo_invites (created_ip, created_at);
