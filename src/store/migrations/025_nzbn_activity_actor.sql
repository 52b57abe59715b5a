-- Contractor NZBN; the acting account of activity lines.

ALTER TABLE tradies ADD COLUMN nzbn TEXT;
ALTER TABLE activity_log ADD COLUMN actor_owner_id TEXT REFERENCES owners(id) ON DELETE SET NULL;
