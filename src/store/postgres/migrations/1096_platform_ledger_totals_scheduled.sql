-- The operator dashboard's platform ledger figures (bank lines, those matched and ignored, and the
-- rent received over the last 30 days) were kept per slot of accounts by statement triggers on
-- every write of a bank line or a match, noted per statement and applied at commit (migration 595).
-- Like the platform's tenancy figures (migration 1093) they need not be exact to the second: the
-- scheduled job "platform totals" now works them out every ten minutes (claimed once across nodes)
-- and writes them here with the time they were worked out. The triggers, their functions, the notes
-- and the per-slot and per-date rows go. See src/kept/ for the kept figures.
DROP TRIGGER IF EXISTS ledger_totals_txn_insert ON transactions;
DROP TRIGGER IF EXISTS ledger_totals_txn_update ON transactions;
DROP TRIGGER IF EXISTS ledger_totals_txn_delete ON transactions;
DROP TRIGGER IF EXISTS ledger_totals_txn_received_delete ON transactions;
DROP TRIGGER IF EXISTS ledger_totals_match_insert ON transaction_matches;
DROP TRIGGER IF EXISTS ledger_totals_match_update ON transaction_matches;
DROP TRIGGER IF EXISTS ledger_totals_match_delete ON transaction_matches;
DROP TABLE IF EXISTS ledger_totals_changes;
DROP TABLE IF EXISTS ledger_status_totals;
DROP TABLE IF EXISTS ledger_received_days;
DROP FUNCTION IF EXISTS ledger_totals_apply();
DROP FUNCTION IF EXISTS ledger_totals_noted();
DROP FUNCTION IF EXISTS ledger_totals_txn_on_insert();
DROP FUNCTION IF EXISTS ledger_totals_txn_on_update();
DROP FUNCTION IF EXISTS ledger_totals_txn_on_delete();
DROP FUNCTION IF EXISTS ledger_totals_received_before_delete();
DROP FUNCTION IF EXISTS ledger_totals_match_on_insert();
DROP FUNCTION IF EXISTS ledger_totals_match_on_update();
DROP FUNCTION IF EXISTS ledger_totals_match_on_delete();

-- One row: the figures as worked out at as_of (the rent received from the New Zealand date 30 days
-- before that moment). It holds no account's data: no row policies.
CREATE TABLE IF NOT EXISTS platform_ledger_totals (
    id             INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
    lines          BIGINT NOT NULL DEFAULT 0,
    matched        BIGINT NOT NULL DEFAULT 0,
    ignored        BIGINT NOT NULL DEFAULT 0,
    received_cents BIGINT NOT NULL DEFAULT 0,
    as_of          TIMESTAMPTZ NOT NULL
);
