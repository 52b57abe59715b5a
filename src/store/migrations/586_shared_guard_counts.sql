-- The counts that guard the service, kept where every node of the cloud edition sees them: one row
-- per rate limit and key (a client address, an account, an instance) holding the requests accepted
-- since its window began, and the anti-spam tokens already spent, each accepted once. Read and
-- written before any owner scope exists.
CREATE TABLE IF NOT EXISTS rate_limit_counters (
    limiter      TEXT NOT NULL,
    counter_key  TEXT NOT NULL,
    window_start TEXT NOT NULL,
    hits         INTEGER NOT NULL,
    PRIMARY KEY (limiter, counter_key)
);
CREATE INDEX IF NOT EXISTS idx_rate_limit_counters_window ON rate_limit_counters (limiter, window_start);

CREATE TABLE IF NOT EXISTS antispam_spent_tokens (
    token    TEXT NOT NULL PRIMARY KEY,
    spent_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_antispam_spent_tokens_spent ON antispam_spent_tokens (spent_at);
