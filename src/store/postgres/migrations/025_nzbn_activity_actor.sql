-- Contractor NZBN; the acting account of activity lines.

ALTER TABLE tradies ADD COLUMN IF NOT EXISTS nzbn TEXT;

ALTER TABLE activity_log ADD COLUMN IF NOT EXISTS actor_owner_id UUID;

-- Foreign keys, checked at commit.
DO $$ BEGIN
    ALTER TABLE activity_log ADD CONSTRAINT activity_log_actor_owner_id_fkey FOREIGN KEY (actor_owner_id) REFERENCES owners (id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
