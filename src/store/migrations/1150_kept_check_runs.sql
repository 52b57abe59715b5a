-- The runs of the cloud's hourly sample check of the kept figures (src/kept/sample.cpp), one row
-- per claimed run (its key as in scheduled_job_runs): when it ran, how many owners it checked and
-- the last of them (the next run goes on after it, in id order), the rows it found differing from
-- their definitions and repaired, the figures whose check failed, and the tables that differed.
-- Read by the operator console; kept for 90 days. Read and written outside any owner scope.
CREATE TABLE IF NOT EXISTS kept_check_runs (
    run_key              TEXT NOT NULL PRIMARY KEY,
    checked_at           TEXT NOT NULL,
    owners_checked       INTEGER NOT NULL DEFAULT 0,
    last_owner           TEXT NOT NULL DEFAULT '',
    differences_found    INTEGER NOT NULL DEFAULT 0,
    differences_repaired INTEGER NOT NULL DEFAULT 0,
    checks_failed        INTEGER NOT NULL DEFAULT 0,
    tables_differing     TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_kept_check_runs_checked ON kept_check_runs (checked_at);
