-- The kept rent reconciliation (740) goes stale on an update only when the update changes a column
-- the report is worked from: the tenancies' id, owner, property, start, end and tracking start;
-- the properties' id, owner, address line, city, country and state (its zone); the rent rows'
-- owner, property, date, amounts and frequency; the kept payment sums' tenancy, owner and sum. An
-- update of anything else (a tenancy's notes or status, a property's listing, a payment sum's
-- received count) leaves the report in use. A trigger with transition tables cannot name columns,
-- so these are row triggers: UPDATE OF the columns, and only for a row whose values there differ;
-- each marks the owners the row had and has (owner_reconciliation_mark, once each in id order).
-- Likewise a tenancy's sum since its start (620) is worked afresh, and so re-written, only when its
-- id, owner or start changes, and its payment sums and income rows (064, 124) only when its
-- tracking start or property changes (a delete still takes them away), not on every save of the
-- tenancy's form: re-writing them marked the report stale through the sums' own triggers.
CREATE OR REPLACE FUNCTION owner_reconciliation_on_row_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM owner_reconciliation_mark(ARRAY[OLD.owner_id, NEW.owner_id]);
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_change ON tenancies;
CREATE TRIGGER owner_reconciliation_tenancy_change
    AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, arrears_from ON tenancies
    FOR EACH ROW
    WHEN (OLD.id IS DISTINCT FROM NEW.id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
          OR OLD.property_id IS DISTINCT FROM NEW.property_id OR OLD.start_date IS DISTINCT FROM NEW.start_date
          OR OLD.end_date IS DISTINCT FROM NEW.end_date OR OLD.arrears_from IS DISTINCT FROM NEW.arrears_from)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_property_change ON properties;
CREATE TRIGGER owner_reconciliation_property_change
    AFTER UPDATE OF id, owner_id, address_line1, city, country, state ON properties
    FOR EACH ROW
    WHEN (OLD.id IS DISTINCT FROM NEW.id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
          OR OLD.address_line1 IS DISTINCT FROM NEW.address_line1 OR OLD.city IS DISTINCT FROM NEW.city
          OR OLD.country IS DISTINCT FROM NEW.country OR OLD.state IS DISTINCT FROM NEW.state)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_rent_change ON rent_schedule;
CREATE TRIGGER owner_reconciliation_rent_change
    AFTER UPDATE OF owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency,
        rent_cents_per_period ON rent_schedule
    FOR EACH ROW
    WHEN (OLD.owner_id IS DISTINCT FROM NEW.owner_id OR OLD.property_id IS DISTINCT FROM NEW.property_id
          OR OLD.effective_date IS DISTINCT FROM NEW.effective_date
          OR OLD.weekly_rent_cents IS DISTINCT FROM NEW.weekly_rent_cents
          OR OLD.payment_frequency IS DISTINCT FROM NEW.payment_frequency
          OR OLD.rent_cents_per_period IS DISTINCT FROM NEW.rent_cents_per_period)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_paid_change ON tenancy_payment_totals;
CREATE TRIGGER owner_reconciliation_paid_change
    AFTER UPDATE OF tenancy_id, owner_id, paid_cents ON tenancy_payment_totals
    FOR EACH ROW
    WHEN (OLD.tenancy_id IS DISTINCT FROM NEW.tenancy_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
          OR OLD.paid_cents IS DISTINCT FROM NEW.paid_cents)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_since_start_change ON tenancy_income_since_start;
CREATE TRIGGER owner_reconciliation_since_start_change
    AFTER UPDATE OF tenancy_id, owner_id, income_cents ON tenancy_income_since_start
    FOR EACH ROW
    WHEN (OLD.tenancy_id IS DISTINCT FROM NEW.tenancy_id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
          OR OLD.income_cents IS DISTINCT FROM NEW.income_cents)
    EXECUTE FUNCTION owner_reconciliation_on_row_changed();

DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_change ON tenancies;
CREATE TRIGGER tenancy_income_since_start_tenancy_change AFTER UPDATE OF id, owner_id, start_date ON tenancies
    FOR EACH ROW
    WHEN (OLD.id IS DISTINCT FROM NEW.id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id
          OR OLD.start_date IS DISTINCT FROM NEW.start_date)
    EXECUTE FUNCTION tenancy_income_since_start_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy ON tenancies;
CREATE TRIGGER tenancy_payment_totals_tenancy AFTER DELETE ON tenancies
    FOR EACH ROW EXECUTE FUNCTION tenancy_payment_totals_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_payment_totals_tenancy_change ON tenancies;
CREATE TRIGGER tenancy_payment_totals_tenancy_change AFTER UPDATE OF arrears_from, property_id ON tenancies
    FOR EACH ROW
    WHEN (OLD.arrears_from IS DISTINCT FROM NEW.arrears_from OR OLD.property_id IS DISTINCT FROM NEW.property_id)
    EXECUTE FUNCTION tenancy_payment_totals_on_tenancy();
