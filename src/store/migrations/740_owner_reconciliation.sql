-- Each owner's rent reconciliation as last worked, so that its page reads the sums and one page of
-- tenancies instead of settling every active tenancy on each view. The kept report holds while the
-- owner has no row in owner_reconciliation_stale and the dates it was worked on (the owner's today
-- and each of its properties' zones' today, `kept_on`) are today's. Every write the report is
-- worked from (the owner's tenancies, properties, rent schedule, and the kept payment sums the
-- report reads) leaves that row; the page works the report again when it finds the row or other
-- dates, taking the row away before it reads anything, so a write that lands while it works leaves
-- the report stale, never wrong. `kept_version` counts the page's workings: its lines carry it.
CREATE TABLE IF NOT EXISTS owner_reconciliation (
    owner_id        TEXT NOT NULL PRIMARY KEY,
    kept_version    INTEGER NOT NULL DEFAULT 0,
    kept_on         TEXT NOT NULL DEFAULT '',
    zones           TEXT NOT NULL DEFAULT '',
    tenancies       INTEGER NOT NULL DEFAULT 0,
    expected_cents  INTEGER NOT NULL DEFAULT 0,
    paid_cents      INTEGER NOT NULL DEFAULT 0,
    shortfall_cents INTEGER NOT NULL DEFAULT 0,
    overpaid_cents  INTEGER NOT NULL DEFAULT 0,
    short_count     INTEGER NOT NULL DEFAULT 0,
    ahead_count     INTEGER NOT NULL DEFAULT 0
);

-- The kept report's tenancies in report order (line_no from 0), with what their unpaid periods are
-- worked from when a page shows them.
CREATE TABLE IF NOT EXISTS owner_reconciliation_lines (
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
    PRIMARY KEY (owner_id, line_no)
) WITHOUT ROWID;

-- An owner whose kept report a write has made stale (one row, whatever the number of writes).
CREATE TABLE IF NOT EXISTS owner_reconciliation_stale (
    owner_id TEXT NOT NULL PRIMARY KEY
);

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenancy_add AFTER INSERT ON tenancies
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenancy_take AFTER DELETE ON tenancies
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_tenancy_change AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from ON tenancies
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_property_add AFTER INSERT ON properties
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_property_take AFTER DELETE ON properties
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_property_change AFTER UPDATE OF id, owner_id, address_line1, city, country, state ON properties
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_rent_add AFTER INSERT ON rent_schedule
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_rent_take AFTER DELETE ON rent_schedule
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_rent_change AFTER UPDATE ON rent_schedule
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_paid_add AFTER INSERT ON tenancy_payment_totals
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_paid_take AFTER DELETE ON tenancy_payment_totals
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_paid_change AFTER UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_since_start_add AFTER INSERT ON tenancy_income_since_start
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_since_start_take AFTER DELETE ON tenancy_income_since_start
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

CREATE TRIGGER IF NOT EXISTS owner_reconciliation_since_start_change AFTER UPDATE OF tenancy_id, owner_id, income_cents ON tenancy_income_since_start
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;
