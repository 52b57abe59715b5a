-- The two figures that sum a year of rent (owner_rent_in_force_changes, and the annual_cents of
-- property_current_tenancy_steps and owner_current_tenancy_steps) read each schedule row's
-- annual_rent_cents, which the rent service writes, instead of counting its periods: the same
-- functions with the row's year of rent where they multiplied the amount by the periods of its
-- frequency, and the schedule's row trigger of the steps following annual_rent_cents in place of the
-- amount per period and the frequency. The rows kept so far hold the same figures and stay.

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
            COALESCE(s.annual_rent_cents, 0)::bigint AS v
        FROM rent_schedule s JOIN touched t ON t.owner_id = s.owner_id AND t.property_id = s.property_id),
    then_rows AS (
        SELECT n.owner_id, n.property_id, n.effective_date, n.v FROM now_rows n WHERE n.id NOT IN (SELECT a.id FROM %1$s a)
        UNION ALL
        SELECT b.owner_id, b.property_id, b.effective_date,
            COALESCE(b.annual_rent_cents, 0)::bigint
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

-- Takes a property's rows out of its owner's sums, works them out afresh and puts them back.
CREATE OR REPLACE FUNCTION current_tenancy_steps_refresh(pick UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF pick IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO owner_current_tenancy_steps AS o (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = pick
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = o.properties + excluded.properties, capital_value_cents = o.capital_value_cents + excluded.capital_value_cents, healthy_homes = o.healthy_homes + excluded.healthy_homes, tenancies = o.tenancies + excluded.tenancies, occupied = o.occupied + excluded.occupied, bonds = o.bonds + excluded.bonds, bonds_unlodged = o.bonds_unlodged + excluded.bonds_unlodged, auto_reminders = o.auto_reminders + excluded.auto_reminders, weekly_cents = o.weekly_cents + excluded.weekly_cents, annual_cents = o.annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = pick)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = pick;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity'::date THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity'::date THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity'::date THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, false) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity'::date AS d FROM properties p WHERE p.id = pick UNION SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE t.property_id = pick AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = pick) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (CASE WHEN y.n > 0 THEN 1 ELSE 0 END)) AS occupied,
            SUM(y.sign * y.bonds) AS bonds, SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n,
                SUM(CASE WHEN COALESCE(t.bond_amount_cents, 0) > 0 THEN 1 ELSE 0 END) AS bonds,
                SUM(CASE WHEN COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, false) THEN 1 ELSE 0 END) AS bonds_unlodged,
                SUM(CASE WHEN COALESCE(t.auto_reminders_enabled, false) THEN 1 ELSE 0 END) AS auto_reminders,
                SUM(COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0)::bigint FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= GREATEST(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0)) AS weekly_cents,
                SUM(COALESCE((SELECT COALESCE(r.annual_rent_cents, 0)::bigint FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= GREATEST(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0)) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity'::date THEN '9999-12-31'::date ELSE c2.d - 1 END AS at
                  FROM (SELECT p.id AS pid, 'infinity'::date AS d FROM properties p WHERE p.id = pick UNION SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE t.property_id = pick AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = pick) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE t.property_id = pick AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = pick) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = pick AND (c.d = 'infinity'::date OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps AS o (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = pick
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = o.properties + excluded.properties, capital_value_cents = o.capital_value_cents + excluded.capital_value_cents, healthy_homes = o.healthy_homes + excluded.healthy_homes, tenancies = o.tenancies + excluded.tenancies, occupied = o.occupied + excluded.occupied, bonds = o.bonds + excluded.bonds, bonds_unlodged = o.bonds_unlodged + excluded.bonds_unlodged, auto_reminders = o.auto_reminders + excluded.auto_reminders, weekly_cents = o.weekly_cents + excluded.weekly_cents, annual_cents = o.annual_cents + excluded.annual_cents;
END
$$;

DROP TRIGGER IF EXISTS current_tenancy_steps_rent ON rent_schedule;
CREATE TRIGGER current_tenancy_steps_rent
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, property_id, effective_date, weekly_rent_cents, annual_rent_cents
    ON rent_schedule
FOR EACH ROW EXECUTE FUNCTION current_tenancy_steps_on_property_row();

DROP FUNCTION IF EXISTS owner_rent_in_force_annual(BIGINT, BIGINT, TEXT);
