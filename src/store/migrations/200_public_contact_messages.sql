-- Messages of the public contact forms (the public site's and the applicant portal's): one row per
-- accepted message, listed newest first by the operator console, which marks and answers them.
CREATE TABLE IF NOT EXISTS public_contact_messages (
    id          TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    name        TEXT NOT NULL,
    email       TEXT NOT NULL,
    subject     TEXT NOT NULL,
    message     TEXT NOT NULL,
    ip_addr     TEXT NOT NULL DEFAULT '',
    referrer    TEXT NOT NULL DEFAULT '',
    created_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f000', 'now')),
    read_at     TEXT,
    replied_at  TEXT,
    reply_body  TEXT
);
CREATE INDEX IF NOT EXISTS idx_public_contact_messages_created ON public_contact_messages (created_at DESC);
