-- The kept reconciliation report is worked in short steps: a keeping claims the owner's report
-- under a version of its own (`working_version`, the latest taken) until `working_until` (none
-- while no keeping holds it), so that one keeping at a time works it across nodes and a keeping
-- whose node stopped is taken over, writes the new version's lines beside the kept version's a few
-- hundred at a time, makes the new version the kept one in one short write, and then takes the
-- older lines away, again a few hundred at a time. A line is then keyed by its
-- version too (the table is made anew, its lines copied). The reports kept so far are worked
-- again: each is marked stale.
ALTER TABLE owner_reconciliation ADD COLUMN working_version INTEGER;
ALTER TABLE owner_reconciliation ADD COLUMN working_until TEXT;

CREATE INDEX IF NOT EXISTS idx_owner_reconciliation_working ON owner_reconciliation (working_until)
    WHERE working_until IS NOT NULL;

CREATE TABLE owner_reconciliation_lines_new (
    owner_id        TEXT NOT NULL,
    line_no         INTEGER NOT NULL,
    kept_version    INTEGER NOT NULL,
    tenancy_id      TEXT NOT NULL,
    property_id     TEXT NOT NULL,
    address         TEXT NOT NULL,
    start_date      TEXT NOT NULL,
    arrears_from    TEXT,
    frequency       TEXT NOT NULL,
    local_today     TEXT NOT NULL,
    credit_cents    INTEGER NOT NULL,
    status          TEXT NOT NULL,
    expected_cents  INTEGER NOT NULL,
    paid_cents      INTEGER NOT NULL,
    shortfall_cents INTEGER NOT NULL,
    overpaid_cents  INTEGER NOT NULL,
    tenant_names    TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (owner_id, kept_version, line_no)
) WITHOUT ROWID;

INSERT INTO owner_reconciliation_lines_new (owner_id, line_no, kept_version, tenancy_id, property_id, address,
    start_date, arrears_from, frequency, local_today, credit_cents, status, expected_cents, paid_cents,
    shortfall_cents, overpaid_cents, tenant_names)
SELECT owner_id, line_no, kept_version, tenancy_id, property_id, address, start_date, arrears_from, frequency,
    local_today, credit_cents, status, expected_cents, paid_cents, shortfall_cents, overpaid_cents, tenant_names
FROM owner_reconciliation_lines;

DROP TABLE owner_reconciliation_lines;

ALTER TABLE owner_reconciliation_lines_new RENAME TO owner_reconciliation_lines;

INSERT INTO owner_reconciliation_stale (owner_id)
SELECT r.owner_id FROM owner_reconciliation r WHERE r.owner_id IS NOT NULL
ON CONFLICT (owner_id) DO NOTHING;
