-- Wrong passwords counted per account and client address: five from one address within 15
-- minutes lock that address out of the account for 15 minutes; the other addresses are only
-- slowed. Rows idle for a day are removed as the account's next failure is counted.
CREATE TABLE IF NOT EXISTS login_failures (
    owner_id       TEXT NOT NULL,
    client_key     TEXT NOT NULL,
    failures       INTEGER NOT NULL DEFAULT 0,
    last_failed_at TEXT NOT NULL,
    locked_until   TEXT,
    PRIMARY KEY (owner_id, client_key)
);
