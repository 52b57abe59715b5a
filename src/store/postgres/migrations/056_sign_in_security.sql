-- Sign-in security: the time step of the last accepted authenticator code (a code is accepted
-- once), the judged answer sets of the current recovery link, the log of judged recovery
-- attempts, and the owner shares that share links open.

ALTER TABLE owners ADD COLUMN IF NOT EXISTS totp_last_step BIGINT;

ALTER TABLE owners ADD COLUMN IF NOT EXISTS totp_recovery_submissions INTEGER NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS totp_recovery_attempts (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    ip         TEXT,
    success    BOOLEAN NOT NULL DEFAULT false,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_totp_recovery_attempts_owner ON totp_recovery_attempts (owner_id, created_at);

CREATE TABLE IF NOT EXISTS owner_shares (
    id              UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id        UUID NOT NULL,
    recipient_email TEXT NOT NULL,
    recipient_name  TEXT,
    role            TEXT NOT NULL DEFAULT 'viewer',
    share_token     TEXT NOT NULL UNIQUE,
    expires_at      TIMESTAMPTZ,
    note            TEXT,
    revoked_at      TIMESTAMPTZ,
    created_at      TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_owner_shares_owner ON owner_shares (owner_id);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE totp_recovery_attempts ADD CONSTRAINT totp_recovery_attempts_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

DO $$ BEGIN
    ALTER TABLE owner_shares ADD CONSTRAINT owner_shares_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
