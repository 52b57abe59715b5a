-- The runs of the scheduled jobs, one row per job and run (its day, its month, its slot): every
-- node fires the jobs at the same times, and the node whose insert makes the row runs the job;
-- the others find the row and skip. Read and written outside any owner scope.
CREATE TABLE IF NOT EXISTS scheduled_job_runs (
    job         TEXT NOT NULL,
    run_key     TEXT NOT NULL,
    node        TEXT NOT NULL,
    started_at  TEXT NOT NULL,
    finished_at TEXT,
    PRIMARY KEY (job, run_key)
);
CREATE INDEX IF NOT EXISTS idx_scheduled_job_runs_started ON scheduled_job_runs (started_at);
