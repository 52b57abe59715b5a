-- Per tenancy, the sum of its kept matched income (tenancy_day_income) dated on or after its start,
-- kept from the day rows' changes so that the rent reconciliation reads a row per tenancy for what
-- each active tenancy received since it began instead of every payment matched to it. A day row
-- that comes adds, one that goes takes away, one that changes does both; a tenancy whose start moves
-- is summed again from its day rows; a tenancy that goes takes its row with it.

-- Without a rowid: a tenancy's row is found in one search of its key.
CREATE TABLE IF NOT EXISTS tenancy_income_since_start (
    tenancy_id   TEXT NOT NULL PRIMARY KEY,
    owner_id     TEXT NOT NULL,
    income_cents INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;

-- The reconciliation reads each active tenancy's sum since the tracking start from the index alone.
CREATE INDEX IF NOT EXISTS idx_tenancy_payment_totals_paid ON tenancy_payment_totals (tenancy_id, owner_id, paid_cents);

-- The tenancies already there.
INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
SELECT t.id, t.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
    WHERE d.tenancy_id = t.id AND d.income_date >= substr(t.start_date, 1, 10)), 0)
FROM tenancies t WHERE true
ON CONFLICT (tenancy_id) DO NOTHING;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_tenancy_add
AFTER INSERT ON tenancies
BEGIN
    INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
    SELECT NEW.id, NEW.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
        WHERE d.tenancy_id = NEW.id AND d.income_date >= substr(NEW.start_date, 1, 10)), 0)
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_income_since_start s WHERE s.tenancy_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_tenancy_change
AFTER UPDATE OF id, owner_id, start_date ON tenancies
BEGIN
    DELETE FROM tenancy_income_since_start WHERE tenancy_id = OLD.id;
    INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
    SELECT NEW.id, NEW.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
        WHERE d.tenancy_id = NEW.id AND d.income_date >= substr(NEW.start_date, 1, 10)), 0)
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_income_since_start s WHERE s.tenancy_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_tenancy_take
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM tenancy_income_since_start WHERE tenancy_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_day_add
AFTER INSERT ON tenancy_day_income
BEGIN
    UPDATE tenancy_income_since_start SET income_cents = income_cents + NEW.income_cents
        WHERE tenancy_id = NEW.tenancy_id
        AND EXISTS (SELECT 1 FROM tenancies t WHERE t.id = NEW.tenancy_id AND NEW.income_date >= substr(t.start_date, 1, 10));
END;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_day_take
AFTER DELETE ON tenancy_day_income
BEGIN
    UPDATE tenancy_income_since_start SET income_cents = income_cents - OLD.income_cents
        WHERE tenancy_id = OLD.tenancy_id
        AND EXISTS (SELECT 1 FROM tenancies t WHERE t.id = OLD.tenancy_id AND OLD.income_date >= substr(t.start_date, 1, 10));
END;

CREATE TRIGGER IF NOT EXISTS tenancy_income_since_start_day_change
AFTER UPDATE OF tenancy_id, income_date, income_cents ON tenancy_day_income
BEGIN
    UPDATE tenancy_income_since_start SET income_cents = income_cents - OLD.income_cents
        WHERE tenancy_id = OLD.tenancy_id
        AND EXISTS (SELECT 1 FROM tenancies t WHERE t.id = OLD.tenancy_id AND OLD.income_date >= substr(t.start_date, 1, 10));
    UPDATE tenancy_income_since_start SET income_cents = income_cents + NEW.income_cents
        WHERE tenancy_id = NEW.tenancy_id
        AND EXISTS (SELECT 1 FROM tenancies t WHERE t.id = NEW.tenancy_id AND NEW.income_date >= substr(t.start_date, 1, 10));
END;
