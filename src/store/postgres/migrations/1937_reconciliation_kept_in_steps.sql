-- The kept reconciliation report is worked in short steps: a keeping claims the owner's report
-- under a version of its own (`working_version`, the latest taken) until `working_until` (none
-- while no keeping holds it), so that one keeping at a time works it across nodes and a keeping
-- whose node stopped is taken over, writes the new version's lines beside the kept version's a few
-- hundred at a time, makes the new version the kept one in one short write, and then takes the
-- older lines away, again a few hundred at a time. A line is then keyed by its version too. The
-- reports kept so far are worked again: each is marked stale.
ALTER TABLE owner_reconciliation ADD COLUMN IF NOT EXISTS working_version BIGINT;
ALTER TABLE owner_reconciliation ADD COLUMN IF NOT EXISTS working_until TIMESTAMPTZ;

CREATE INDEX IF NOT EXISTS idx_owner_reconciliation_working ON owner_reconciliation (working_until)
    WHERE working_until IS NOT NULL;

ALTER TABLE owner_reconciliation_lines DROP CONSTRAINT IF EXISTS owner_reconciliation_lines_pkey;
ALTER TABLE owner_reconciliation_lines ADD PRIMARY KEY (owner_id, kept_version, line_no);

-- The reports already kept, read and marked past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_reconciliation_stale (owner_id)
SELECT r.owner_id FROM owner_reconciliation r WHERE r.owner_id IS NOT NULL ORDER BY r.owner_id
ON CONFLICT (owner_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);
