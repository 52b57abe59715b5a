-- A claimed run holds a lease that its node renews while the job runs: a run whose node stopped
-- under it (a crash, a kill) lets its lease run out, and another node, or the same one started
-- again, takes the run over and finishes it the same day. A run from before leases counts as
-- expired once it has started.
ALTER TABLE scheduled_job_runs ADD COLUMN lease_until TEXT;
-- The runs still open, for the look for runs to take over.
CREATE INDEX IF NOT EXISTS idx_scheduled_job_runs_open ON scheduled_job_runs (started_at) WHERE finished_at IS NULL;
