-- A year of the rent in force at each of an owner's properties, summed, kept as the change each
-- date brings, so that the accounting page reads the owner's few change rows instead of every rent
-- row. A rent row counts a year of its rent (its amount per period times the periods of a year,
-- or 52 weeks of its weekly figure when it has no amount per period) from its date until the next
-- row of its property (of the same owner). The total on a date is the sum of the owner's changes
-- dated on or before it.
--
-- Per-statement triggers: for each owner and property a statement touched, the schedule's part as
-- it stands less its part before the statement (the rows as they stand, those the statement wrote
-- left out and those it took away or changed put back), moved once per owner and date, in order.
-- A row whose change comes to 0 goes (the account's purge takes the rest).
CREATE TABLE IF NOT EXISTS owner_rent_in_force_changes (
    owner_id     UUID NOT NULL,
    change_date  DATE NOT NULL,
    annual_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, change_date)
);

ALTER TABLE owner_rent_in_force_changes ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_rent_in_force_changes FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_rent_in_force_changes_owner ON owner_rent_in_force_changes;

CREATE POLICY owner_rent_in_force_changes_owner ON owner_rent_in_force_changes
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_rent_in_force_changes_admin ON owner_rent_in_force_changes;

CREATE POLICY owner_rent_in_force_changes_admin ON owner_rent_in_force_changes
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- A year of a schedule row's rent.
CREATE OR REPLACE FUNCTION owner_rent_in_force_annual(weekly BIGINT, per_period BIGINT, frequency TEXT) RETURNS BIGINT
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN COALESCE(per_period, 0) > 0 THEN per_period *
        (CASE frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END)
        ELSE weekly * 52 END
$$;

-- The changes of the touched owners' and properties' rows before (sign -1) and after (+1) a
-- statement: each row's rent on its date, given back on the next row's date. An insert has no rows
-- that went, a delete none that came.
CREATE OR REPLACE FUNCTION owner_rent_in_force_on_change() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    came TEXT := CASE WHEN TG_OP = 'DELETE' THEN '(SELECT * FROM rent_schedule WHERE false)' ELSE 'added' END;
    went TEXT := CASE WHEN TG_OP = 'INSERT' THEN '(SELECT * FROM rent_schedule WHERE false)' ELSE 'removed' END;
BEGIN
    EXECUTE format($q$
    WITH touched AS (
        SELECT DISTINCT t.owner_id, t.property_id FROM (
            SELECT a.owner_id, a.property_id FROM %1$s a
            UNION ALL
            SELECT b.owner_id, b.property_id FROM %2$s b) t),
    now_rows AS (
        SELECT s.id, s.owner_id, s.property_id, s.effective_date,
            owner_rent_in_force_annual(s.weekly_rent_cents::bigint, s.rent_cents_per_period::bigint, s.payment_frequency) AS v
        FROM rent_schedule s JOIN touched t ON t.owner_id = s.owner_id AND t.property_id = s.property_id),
    then_rows AS (
        SELECT n.owner_id, n.property_id, n.effective_date, n.v FROM now_rows n WHERE n.id NOT IN (SELECT a.id FROM %1$s a)
        UNION ALL
        SELECT b.owner_id, b.property_id, b.effective_date,
            owner_rent_in_force_annual(b.weekly_rent_cents::bigint, b.rent_cents_per_period::bigint, b.payment_frequency)
        FROM %2$s b),
    spans AS (
        SELECT 1 AS sign, r.owner_id, r.effective_date, r.v,
            lead(r.effective_date) OVER (PARTITION BY r.owner_id, r.property_id ORDER BY r.effective_date) AS stop FROM now_rows r
        UNION ALL
        SELECT -1, r.owner_id, r.effective_date, r.v,
            lead(r.effective_date) OVER (PARTITION BY r.owner_id, r.property_id ORDER BY r.effective_date) FROM then_rows r),
    moves AS (
        SELECT p.owner_id, p.effective_date AS d, p.sign * p.v AS v FROM spans p
        UNION ALL
        SELECT p.owner_id, p.stop, -p.sign * p.v FROM spans p WHERE p.stop IS NOT NULL)
    INSERT INTO owner_rent_in_force_changes AS k (owner_id, change_date, annual_cents)
    SELECT m.owner_id, m.d, SUM(m.v)::bigint FROM moves m
    GROUP BY m.owner_id, m.d HAVING SUM(m.v) <> 0 ORDER BY m.owner_id, m.d
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = k.annual_cents + EXCLUDED.annual_cents$q$, came, went);
    EXECUTE format($q$
    DELETE FROM owner_rent_in_force_changes k USING (
        SELECT a.owner_id FROM %1$s a UNION SELECT b.owner_id FROM %2$s b) o
    WHERE k.owner_id = o.owner_id AND k.annual_cents = 0$q$, came, went);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_rent_in_force_changes AS k (owner_id, change_date, annual_cents)
SELECT m.owner_id, m.d, SUM(m.v)::bigint FROM (
    SELECT p.owner_id, p.effective_date AS d, p.v FROM (
        SELECT s.owner_id, s.effective_date,
            owner_rent_in_force_annual(s.weekly_rent_cents::bigint, s.rent_cents_per_period::bigint, s.payment_frequency) AS v,
            lead(s.effective_date) OVER (PARTITION BY s.owner_id, s.property_id ORDER BY s.effective_date) AS stop
        FROM rent_schedule s) p
    UNION ALL
    SELECT p.owner_id, p.stop, -p.v FROM (
        SELECT s.owner_id,
            owner_rent_in_force_annual(s.weekly_rent_cents::bigint, s.rent_cents_per_period::bigint, s.payment_frequency) AS v,
            lead(s.effective_date) OVER (PARTITION BY s.owner_id, s.property_id ORDER BY s.effective_date) AS stop
        FROM rent_schedule s) p WHERE p.stop IS NOT NULL) m
GROUP BY m.owner_id, m.d HAVING SUM(m.v) <> 0
ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = EXCLUDED.annual_cents;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_rent_in_force_changes_add ON rent_schedule;
CREATE TRIGGER owner_rent_in_force_changes_add AFTER INSERT ON rent_schedule
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_rent_in_force_on_change();
DROP TRIGGER IF EXISTS owner_rent_in_force_changes_take ON rent_schedule;
CREATE TRIGGER owner_rent_in_force_changes_take AFTER DELETE ON rent_schedule
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_rent_in_force_on_change();
DROP TRIGGER IF EXISTS owner_rent_in_force_changes_change ON rent_schedule;
CREATE TRIGGER owner_rent_in_force_changes_change AFTER UPDATE ON rent_schedule
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_rent_in_force_on_change();
