-- Per tenancy, the sum of its kept matched income (tenancy_day_income) dated on or after its start,
-- kept from the day rows' changes so that the rent reconciliation reads a row per tenancy for what
-- each active tenancy received since it began instead of every payment matched to it. A day row
-- that comes adds, one that goes takes away, one that changes does both; a tenancy whose start moves
-- is summed again from its day rows; a tenancy that goes takes its row with it.

CREATE TABLE IF NOT EXISTS tenancy_income_since_start (
    tenancy_id   UUID NOT NULL PRIMARY KEY,
    owner_id     UUID NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0
);

-- The reconciliation reads each active tenancy's sum since the tracking start from the index alone.
CREATE INDEX IF NOT EXISTS idx_tenancy_payment_totals_paid ON tenancy_payment_totals (tenancy_id, owner_id, paid_cents);

ALTER TABLE tenancy_income_since_start ENABLE ROW LEVEL SECURITY;

ALTER TABLE tenancy_income_since_start FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tenancy_income_since_start_owner ON tenancy_income_since_start;

CREATE POLICY tenancy_income_since_start_owner ON tenancy_income_since_start
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS tenancy_income_since_start_admin ON tenancy_income_since_start;

CREATE POLICY tenancy_income_since_start_admin ON tenancy_income_since_start
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- A tenancy's row summed afresh from its day rows (none when the tenancy is gone).
CREATE OR REPLACE FUNCTION tenancy_income_since_start_refresh(tid UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM tenancy_income_since_start WHERE tenancy_id = tid;
    INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
    SELECT t.id, t.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
        WHERE d.tenancy_id = t.id AND d.income_date >= t.start_date), 0)::bigint
    FROM tenancies t WHERE t.id = tid;
END
$$;

CREATE OR REPLACE FUNCTION tenancy_income_since_start_on_tenancy() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM tenancy_income_since_start WHERE tenancy_id = OLD.id;
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id THEN
        DELETE FROM tenancy_income_since_start WHERE tenancy_id = OLD.id;
    END IF;
    PERFORM tenancy_income_since_start_refresh(NEW.id);
    RETURN NULL;
END
$$;

-- A day row's amount moves the sum when the day is on or after its tenancy's start.
CREATE OR REPLACE FUNCTION tenancy_income_since_start_on_day() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE tenancy_income_since_start s SET income_cents = s.income_cents - OLD.income_cents
        FROM tenancies t WHERE s.tenancy_id = OLD.tenancy_id AND t.id = OLD.tenancy_id AND OLD.income_date >= t.start_date;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        UPDATE tenancy_income_since_start s SET income_cents = s.income_cents + NEW.income_cents
        FROM tenancies t WHERE s.tenancy_id = NEW.tenancy_id AND t.id = NEW.tenancy_id AND NEW.income_date >= t.start_date;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_add ON tenancies;
CREATE TRIGGER tenancy_income_since_start_tenancy_add AFTER INSERT ON tenancies
    FOR EACH ROW EXECUTE FUNCTION tenancy_income_since_start_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_change ON tenancies;
CREATE TRIGGER tenancy_income_since_start_tenancy_change AFTER UPDATE OF id, owner_id, start_date ON tenancies
    FOR EACH ROW EXECUTE FUNCTION tenancy_income_since_start_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_income_since_start_tenancy_take ON tenancies;
CREATE TRIGGER tenancy_income_since_start_tenancy_take AFTER DELETE ON tenancies
    FOR EACH ROW EXECUTE FUNCTION tenancy_income_since_start_on_tenancy();

DROP TRIGGER IF EXISTS tenancy_income_since_start_day ON tenancy_day_income;
CREATE TRIGGER tenancy_income_since_start_day AFTER INSERT OR UPDATE OR DELETE ON tenancy_day_income
    FOR EACH ROW EXECUTE FUNCTION tenancy_income_since_start_on_day();

-- The tenancies already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents)
SELECT t.id, t.owner_id, COALESCE((SELECT SUM(d.income_cents) FROM tenancy_day_income d
    WHERE d.tenancy_id = t.id AND d.income_date >= t.start_date), 0)::bigint
FROM tenancies t
ON CONFLICT (tenancy_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);
