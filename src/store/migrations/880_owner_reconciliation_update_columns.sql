-- The kept rent reconciliation (740) goes stale on an update only when the update changes a column
-- the report is worked from (as on PostgreSQL): the tenancies' id, owner, property, start, end and
-- tracking start; the properties' id, owner, address line, city, country and state; the rent rows'
-- owner, property, date, amounts and frequency; the kept payment sums' tenancy, owner and sum. An
-- update that names such a column but leaves its value as it was (a form saved as it stood) leaves
-- the report in use too. A tenancy's sum since its start (620) is worked afresh, and so
-- re-written, only when its id, owner or start changes, not on every save of the tenancy's form.

DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_change;
CREATE TRIGGER owner_reconciliation_tenancy_change AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from ON tenancies
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
    OR OLD.property_id IS NOT NEW.property_id OR OLD.start_date IS NOT NEW.start_date
    OR OLD.end_date IS NOT NEW.end_date OR OLD.arrears_from IS NOT NEW.arrears_from
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

DROP TRIGGER IF EXISTS owner_reconciliation_property_change;
CREATE TRIGGER owner_reconciliation_property_change AFTER UPDATE OF id, owner_id, address_line1, city, country, state ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id
    OR OLD.address_line1 IS NOT NEW.address_line1 OR OLD.city IS NOT NEW.city
    OR OLD.country IS NOT NEW.country OR OLD.state IS NOT NEW.state
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

DROP TRIGGER IF EXISTS owner_reconciliation_rent_change;
CREATE TRIGGER owner_reconciliation_rent_change AFTER UPDATE OF owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period ON rent_schedule
WHEN OLD.owner_id IS NOT NEW.owner_id OR OLD.property_id IS NOT NEW.property_id
    OR OLD.effective_date IS NOT NEW.effective_date
    OR OLD.weekly_rent_cents IS NOT NEW.weekly_rent_cents
    OR OLD.payment_frequency IS NOT NEW.payment_frequency
    OR OLD.rent_cents_per_period IS NOT NEW.rent_cents_per_period
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

DROP TRIGGER IF EXISTS owner_reconciliation_paid_change;
CREATE TRIGGER owner_reconciliation_paid_change AFTER UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals
WHEN OLD.tenancy_id IS NOT NEW.tenancy_id OR OLD.owner_id IS NOT NEW.owner_id
    OR OLD.paid_cents IS NOT NEW.paid_cents
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

DROP TRIGGER IF EXISTS owner_reconciliation_since_start_change;
CREATE TRIGGER owner_reconciliation_since_start_change AFTER UPDATE OF tenancy_id, owner_id, income_cents ON tenancy_income_since_start
WHEN OLD.tenancy_id IS NOT NEW.tenancy_id OR OLD.owner_id IS NOT NEW.owner_id
    OR OLD.income_cents IS NOT NEW.income_cents
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (OLD.owner_id) ON CONFLICT (owner_id) DO NOTHING;
    INSERT INTO owner_reconciliation_stale (owner_id) VALUES (NEW.owner_id) ON CONFLICT (owner_id) DO NOTHING;
END;

DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_change;
CREATE TRIGGER tenancy_income_since_start_tenancy_change AFTER UPDATE OF id, owner_id, start_date ON tenancies
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id OR OLD.start_date IS NOT NEW.start_date
BEGIN
    DELETE FROM tenancy_income_since_start WHERE tenancy_id = OLD.id;
    INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
    SELECT NEW.id, NEW.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
        WHERE d.tenancy_id = NEW.id AND d.income_date >= substr(NEW.start_date, 1, 10)), 0)
    WHERE NOT EXISTS (SELECT 1 FROM tenancy_income_since_start s WHERE s.tenancy_id = NEW.id);
END;
