-- The operator dashboard's platform ledger figures (bank lines, those matched and ignored, and the
-- rent received over the last 30 days) were kept per slot of accounts by triggers on every write of
-- a bank line or a match (migration 595). Like the platform's tenancy figures (migration 1093) they
-- need not be exact to the second: the scheduled job "platform totals" now works them out every
-- ten minutes (claimed once across nodes) and writes them here with the time they were worked out.
-- The triggers and the per-slot and per-date rows go. See src/kept/ for the kept figures.
DROP TRIGGER IF EXISTS ledger_totals_txn_insert;
DROP TRIGGER IF EXISTS ledger_totals_txn_delete;
DROP TRIGGER IF EXISTS ledger_totals_txn_update;
DROP TRIGGER IF EXISTS ledger_totals_match_insert;
DROP TRIGGER IF EXISTS ledger_totals_match_delete;
DROP TRIGGER IF EXISTS ledger_totals_match_update;
DROP TABLE IF EXISTS ledger_totals_changes;
DROP TABLE IF EXISTS ledger_status_totals;
DROP TABLE IF EXISTS ledger_received_days;

-- One row: the figures as worked out at as_of (the rent received from the New Zealand date 30 days
-- before that moment).
CREATE TABLE IF NOT EXISTS platform_ledger_totals (
    id             INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
    lines          INTEGER NOT NULL DEFAULT 0,
    matched        INTEGER NOT NULL DEFAULT 0,
    ignored        INTEGER NOT NULL DEFAULT 0,
    received_cents INTEGER NOT NULL DEFAULT 0,
    as_of          TEXT NOT NULL
);
