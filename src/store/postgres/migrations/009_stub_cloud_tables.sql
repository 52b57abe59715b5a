-- Bank-feed connections as the cloud edition keeps them, for databases that lack them.

CREATE TABLE IF NOT EXISTS bank_connections (
    id         UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    owner_id   UUID NOT NULL,
    provider   TEXT NOT NULL DEFAULT '',
    account_id TEXT NOT NULL DEFAULT '',
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (owner_id, account_id)
);

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE bank_connections ADD CONSTRAINT bank_connections_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES owners (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
