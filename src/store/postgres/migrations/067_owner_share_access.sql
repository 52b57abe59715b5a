-- Share links: when the recipient first and last opened the account and how often, and the
-- one-time codes that open it (the code's HMAC, its expiry and wrong tries, and the requests of
-- the current hour), kept in the database so that any process can verify a code another mailed.

ALTER TABLE owner_shares ADD COLUMN IF NOT EXISTS first_viewed_at TIMESTAMPTZ;
ALTER TABLE owner_shares ADD COLUMN IF NOT EXISTS last_viewed_at TIMESTAMPTZ;
ALTER TABLE owner_shares ADD COLUMN IF NOT EXISTS view_count INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS owner_share_codes (
    share_id          UUID NOT NULL PRIMARY KEY,
    owner_id          UUID NOT NULL REFERENCES owners(id) ON DELETE CASCADE,
    code_hmac         TEXT,
    expires_at        TIMESTAMPTZ,
    attempts          INTEGER NOT NULL DEFAULT 0,
    window_started_at TIMESTAMPTZ NOT NULL,
    window_requests   INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE owner_share_codes ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_share_codes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_share_codes_owner ON owner_share_codes;

CREATE POLICY owner_share_codes_owner ON owner_share_codes
    USING (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid)
    WITH CHECK (owner_id = NULLIF(current_setting('app.current_owner_id', true), '')::uuid);

DROP POLICY IF EXISTS owner_share_codes_admin ON owner_share_codes;

CREATE POLICY owner_share_codes_admin ON owner_share_codes
    USING (current_setting('app.is_admin', true) = 'true')
    WITH CHECK (current_setting('app.is_admin', true) = 'true');
