-- Outbox of payment-reputation observations.

CREATE TABLE IF NOT EXISTS sh_quorlith_pending (
    id           TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16)))),
    email_sha256 TEXT NOT NULL,
    date_due     TEXT NOT NULL,
    paid         INTEGER NOT NULL,
    days_late    INTEGER NOT NULL,
    signal_type  TEXT NOT NULL DEFAULT 'period',
    pushed_at    DATETIME,
    created_at   DATETIME NOT NULL DEFAULT (datetime('now')),
    UNIQUE (email_sha256, date_due, signal_type)
);
