-- Each owner's rent reconciliation as last worked, so that its page reads the sums and one page of
-- tenancies instead of settling every active tenancy on each view. The kept report holds while the
-- owner has no row in owner_reconciliation_stale and the dates it was worked on (the owner's today
-- and each of its properties' zones' today, `kept_on`) are today's. Every write the report is
-- worked from (the owner's tenancies, properties, rent schedule, and the kept payment sums the
-- report reads) leaves that row; the page works the report again when it finds the row or other
-- dates, taking the row away before it reads anything, so a write that lands while it works leaves
-- the report stale, never wrong. Writers only add the row when it is missing (DO NOTHING takes no
-- lock on a row that is there), so they do not queue behind one another. `kept_version` counts the
-- page's workings: its lines carry it.
CREATE TABLE IF NOT EXISTS owner_reconciliation (
    owner_id        UUID NOT NULL PRIMARY KEY,
    kept_version    BIGINT NOT NULL DEFAULT 0,
    kept_on         TEXT NOT NULL DEFAULT '',
    zones           TEXT NOT NULL DEFAULT '',
    tenancies       BIGINT NOT NULL DEFAULT 0,
    expected_cents  BIGINT NOT NULL DEFAULT 0,
    paid_cents      BIGINT NOT NULL DEFAULT 0,
    shortfall_cents BIGINT NOT NULL DEFAULT 0,
    overpaid_cents  BIGINT NOT NULL DEFAULT 0,
    short_count     BIGINT NOT NULL DEFAULT 0,
    ahead_count     BIGINT NOT NULL DEFAULT 0
);

-- The kept report's tenancies in report order (line_no from 0), with what their unpaid periods are
-- worked from when a page shows them.
CREATE TABLE IF NOT EXISTS owner_reconciliation_lines (
    owner_id        UUID NOT NULL,
    line_no         BIGINT NOT NULL,
    kept_version    BIGINT NOT NULL,
    tenancy_id      UUID NOT NULL,
    property_id     UUID NOT NULL,
    address         TEXT NOT NULL,
    start_date      DATE NOT NULL,
    arrears_from    DATE,
    frequency       TEXT NOT NULL,
    local_today     DATE NOT NULL,
    credit_cents    BIGINT NOT NULL,
    status          TEXT NOT NULL,
    expected_cents  BIGINT NOT NULL,
    paid_cents      BIGINT NOT NULL,
    shortfall_cents BIGINT NOT NULL,
    overpaid_cents  BIGINT NOT NULL,
    PRIMARY KEY (owner_id, line_no)
);

-- An owner whose kept report a write has made stale (one row, whatever the number of writes).
CREATE TABLE IF NOT EXISTS owner_reconciliation_stale (
    owner_id UUID NOT NULL PRIMARY KEY
);

ALTER TABLE owner_reconciliation ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_reconciliation FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_reconciliation_owner ON owner_reconciliation;

CREATE POLICY owner_reconciliation_owner ON owner_reconciliation
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_reconciliation_admin ON owner_reconciliation;

CREATE POLICY owner_reconciliation_admin ON owner_reconciliation
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE owner_reconciliation_lines ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_reconciliation_lines FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_reconciliation_lines_owner ON owner_reconciliation_lines;

CREATE POLICY owner_reconciliation_lines_owner ON owner_reconciliation_lines
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_reconciliation_lines_admin ON owner_reconciliation_lines;

CREATE POLICY owner_reconciliation_lines_admin ON owner_reconciliation_lines
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE owner_reconciliation_stale ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_reconciliation_stale FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_reconciliation_stale_owner ON owner_reconciliation_stale;

CREATE POLICY owner_reconciliation_stale_owner ON owner_reconciliation_stale
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_reconciliation_stale_admin ON owner_reconciliation_stale;

CREATE POLICY owner_reconciliation_stale_admin ON owner_reconciliation_stale
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The owners a statement's rows name, marked stale once each (in id order).
CREATE OR REPLACE FUNCTION owner_reconciliation_mark(ows UUID[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_reconciliation_stale (owner_id)
    SELECT DISTINCT g.ow FROM unnest(ows) AS g(ow) WHERE g.ow IS NOT NULL ORDER BY g.ow
    ON CONFLICT (owner_id) DO NOTHING;
END
$$;

CREATE OR REPLACE FUNCTION owner_reconciliation_on_added() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM owner_reconciliation_mark(ARRAY(SELECT a.owner_id FROM added a));
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION owner_reconciliation_on_removed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM owner_reconciliation_mark(ARRAY(SELECT r.owner_id FROM removed r));
    RETURN NULL;
END
$$;

-- An update marks the owners its rows had and have.
CREATE OR REPLACE FUNCTION owner_reconciliation_on_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM owner_reconciliation_mark(ARRAY(
        SELECT a.owner_id FROM added a UNION ALL SELECT r.owner_id FROM removed r));
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_add ON tenancies;
CREATE TRIGGER owner_reconciliation_tenancy_add AFTER INSERT ON tenancies
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_take ON tenancies;
CREATE TRIGGER owner_reconciliation_tenancy_take AFTER DELETE ON tenancies
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_tenancy_change ON tenancies;
CREATE TRIGGER owner_reconciliation_tenancy_change AFTER UPDATE ON tenancies
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_property_add ON properties;
CREATE TRIGGER owner_reconciliation_property_add AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_property_take ON properties;
CREATE TRIGGER owner_reconciliation_property_take AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_property_change ON properties;
CREATE TRIGGER owner_reconciliation_property_change AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_rent_add ON rent_schedule;
CREATE TRIGGER owner_reconciliation_rent_add AFTER INSERT ON rent_schedule
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_rent_take ON rent_schedule;
CREATE TRIGGER owner_reconciliation_rent_take AFTER DELETE ON rent_schedule
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_rent_change ON rent_schedule;
CREATE TRIGGER owner_reconciliation_rent_change AFTER UPDATE ON rent_schedule
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_paid_add ON tenancy_payment_totals;
CREATE TRIGGER owner_reconciliation_paid_add AFTER INSERT ON tenancy_payment_totals
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_paid_take ON tenancy_payment_totals;
CREATE TRIGGER owner_reconciliation_paid_take AFTER DELETE ON tenancy_payment_totals
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_paid_change ON tenancy_payment_totals;
CREATE TRIGGER owner_reconciliation_paid_change AFTER UPDATE ON tenancy_payment_totals
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_changed();

DROP TRIGGER IF EXISTS owner_reconciliation_since_start_add ON tenancy_income_since_start;
CREATE TRIGGER owner_reconciliation_since_start_add AFTER INSERT ON tenancy_income_since_start
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_added();

DROP TRIGGER IF EXISTS owner_reconciliation_since_start_take ON tenancy_income_since_start;
CREATE TRIGGER owner_reconciliation_since_start_take AFTER DELETE ON tenancy_income_since_start
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_removed();

DROP TRIGGER IF EXISTS owner_reconciliation_since_start_change ON tenancy_income_since_start;
CREATE TRIGGER owner_reconciliation_since_start_change AFTER UPDATE ON tenancy_income_since_start
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_reconciliation_on_changed();
