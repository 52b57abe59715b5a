-- Outbox of payment-reputation observations.

CREATE TABLE IF NOT EXISTS sh_quorlith_pending (
    id           TEXT PRIMARY KEY DEFAULT replace(gen_random_uuid()::text, '-', ''),
    email_sha256 TEXT NOT NULL,
    date_due     DATE NOT NULL,
    paid         INTEGER NOT NULL,
    days_late    INTEGER NOT NULL,
    signal_type  TEXT NOT NULL DEFAULT 'period',
    pushed_at    TIMESTAMPTZ,
    created_at   TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (email_sha256, date_due, signal_type)
);
