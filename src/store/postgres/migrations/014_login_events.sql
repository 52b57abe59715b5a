-- Sign-in events, for databases that lack them.

CREATE TABLE IF NOT EXISTS login_events (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    method     TEXT NOT NULL DEFAULT 'password',
    ip         TEXT,
    user_agent TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_login_events_owner ON login_events (owner_id, created_at DESC);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE login_events ADD CONSTRAINT login_events_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
