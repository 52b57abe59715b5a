-- Answers to the exit survey sent to owners of silent self-hosted instances; the operator reads them.
CREATE TABLE IF NOT EXISTS sh_exit_surveys (
    id                 TEXT NOT NULL PRIMARY KEY DEFAULT (lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))),
    instance_record_id TEXT NOT NULL,
    email              TEXT NOT NULL,
    q1_reason          TEXT,
    q2_one_thing       TEXT,
    q3_nps             INTEGER,
    q3_reason          TEXT,
    q4_free            TEXT,
    ip_hash            TEXT NOT NULL,
    user_agent         TEXT NOT NULL DEFAULT '',
    submitted_at       TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_sh_exit_surveys_submitted ON sh_exit_surveys (submitted_at DESC);
