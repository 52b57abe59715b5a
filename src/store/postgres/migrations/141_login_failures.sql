-- Wrong passwords counted per account and client address: five from one address within 15
-- minutes lock that address out of the account for 15 minutes; the other addresses are only
-- slowed. Rows idle for a day are removed as the account's next failure is counted. Sign-in
-- reads and writes them before any owner scope exists.
CREATE TABLE IF NOT EXISTS login_failures (
    owner_id       UUID NOT NULL,
    client_key     TEXT NOT NULL,
    failures       INTEGER NOT NULL DEFAULT 0,
    last_failed_at TIMESTAMPTZ NOT NULL,
    locked_until   TIMESTAMPTZ,
    PRIMARY KEY (owner_id, client_key)
);

DO $$ BEGIN
    ALTER TABLE login_failures ADD CONSTRAINT login_failures_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
