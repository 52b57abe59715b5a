-- Messages of the public contact forms (the public site's and the applicant portal's): one row per
-- accepted message, listed newest first by the operator console, which marks and answers them.
-- Outside every owner's scope: written and read without row-level security.
CREATE TABLE IF NOT EXISTS public_contact_messages (
    id          UUID PRIMARY KEY DEFAULT gen_random_uuid(),
    name        TEXT NOT NULL,
    email       TEXT NOT NULL,
    subject     TEXT NOT NULL,
    message     TEXT NOT NULL,
    ip_addr     TEXT NOT NULL DEFAULT '',
    referrer    TEXT NOT NULL DEFAULT '',
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    read_at     TIMESTAMPTZ,
    replied_at  TIMESTAMPTZ,
    reply_body  TEXT
);
CREATE INDEX IF NOT EXISTS idx_public_contact_messages_created ON public_contact_messages (created_at DESC);
