-- Each kept month row of matched income (property_month_income) says whether its property is now
-- one of its owner's (own), and the owner's month index holds the flag, so that a period's income
-- (money::periodIncome) is summed from that index alone instead of from a join to the owner's
-- properties. A property transferred to another owner leaves its month rows with the old owner;
-- those rows do not count for them, and their flag is off.
--
-- A row that comes, or whose property or owner changes, looks its property up before it is written
-- (a row is written in its own owner's scope or past the owner policies, and either sees the
-- property of that owner); a property that comes, changes owner (or id) or goes sets the flag of
-- its rows of the old and of the new owner. The flag is not one of the columns whose changes are
-- noted for the owner's sums (migration 572), which read every month row.

ALTER TABLE property_month_income ADD COLUMN IF NOT EXISTS own BOOLEAN NOT NULL DEFAULT true;

CREATE OR REPLACE FUNCTION property_month_income_own_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.own := EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.owner_id = NEW.owner_id);
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS property_month_income_own ON property_month_income;

CREATE TRIGGER property_month_income_own
BEFORE INSERT OR UPDATE OF property_id, owner_id ON property_month_income
FOR EACH ROW EXECUTE FUNCTION property_month_income_own_row();

-- A property that comes finds the rows written ahead of it (the foreign keys are checked at commit,
-- so one transaction may write a tenancy and its payments before their property). A property that
-- changes owner moves between two owners' scopes: its rows are written past the owner policies,
-- and the setting is put back.
CREATE OR REPLACE FUNCTION property_month_income_own_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE property_month_income SET own = false WHERE property_id = OLD.id AND owner_id = OLD.owner_id AND own;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        UPDATE property_month_income SET own = true WHERE property_id = NEW.id AND owner_id = NEW.owner_id AND NOT own;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS property_month_income_own_property ON properties;

CREATE TRIGGER property_month_income_own_property
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id ON properties
FOR EACH ROW EXECUTE FUNCTION property_month_income_own_property();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

UPDATE property_month_income pm SET own = false WHERE pm.own AND NOT EXISTS (SELECT 1 FROM properties p
    WHERE p.id = pm.property_id AND p.owner_id = pm.owner_id);

SELECT set_config('app.is_admin', 'false', true);

-- The owner's kept month rows by month, with the flag: the period's sums read the index alone. The
-- readers of the same leading columns (the home page, the reports' months with income) read them
-- as before.
DROP INDEX IF EXISTS idx_property_month_income_owner_month;

CREATE INDEX IF NOT EXISTS idx_property_month_income_owner_month ON property_month_income
    (owner_id, income_month, property_id, income_cents, income_count, own);
