-- Answers to the exit survey sent to owners of silent self-hosted instances; the operator reads them.
CREATE TABLE IF NOT EXISTS sh_exit_surveys (
    id                 UUID NOT NULL PRIMARY KEY DEFAULT gen_random_uuid(),
    instance_record_id UUID NOT NULL,
    email              TEXT NOT NULL,
    q1_reason          TEXT,
    q2_one_thing       TEXT,
    q3_nps             INTEGER,
    q3_reason          TEXT,
    q4_free            TEXT,
    ip_hash            TEXT NOT NULL,
    user_agent         TEXT NOT NULL DEFAULT '',
    submitted_at       TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS idx_sh_exit_surveys_submitted ON sh_exit_surveys (submitted_at DESC);
