-- The two figures that sum a year of rent (owner_rent_in_force_changes, and the annual_cents of
-- property_current_tenancy_steps and owner_current_tenancy_steps) read each schedule row's
-- annual_rent_cents, which the rent service writes, instead of counting its periods: the same
-- triggers, each made again with the row's year of rent where it multiplied the amount by the
-- periods of its frequency, and the updates they follow naming annual_rent_cents in place of the
-- amount per period and the frequency. The rows kept so far hold the same figures and stay.

DROP TRIGGER IF EXISTS owner_rent_in_force_changes_add;
CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_add AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT new.owner_id, x.d, SUM(x.v) FROM (
        SELECT new.effective_date AS d, ((COALESCE(new.annual_rent_cents, 0)) - COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = new.owner_id AND n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (new.id)), (COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (COALESCE(new.annual_rent_cents, 0)))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = new.owner_id AND annual_cents = 0;
END;

DROP TRIGGER IF EXISTS owner_rent_in_force_changes_take;
CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_take AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT old.owner_id, x.d, SUM(x.v) FROM (
        SELECT old.effective_date AS d, -((COALESCE(old.annual_rent_cents, 0)) - COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = old.owner_id AND n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id)), -(COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (COALESCE(old.annual_rent_cents, 0)))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = old.owner_id AND annual_cents = 0;
END;

DROP TRIGGER IF EXISTS owner_rent_in_force_changes_change;
CREATE TRIGGER IF NOT EXISTS owner_rent_in_force_changes_change
AFTER UPDATE OF id, owner_id, property_id, effective_date, annual_rent_cents ON rent_schedule BEGIN
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT old.owner_id, x.d, SUM(x.v) FROM (
        SELECT old.effective_date AS d, -((COALESCE(old.annual_rent_cents, 0)) - COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = old.owner_id AND n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id, new.id)), -(COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = old.owner_id AND p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (COALESCE(old.annual_rent_cents, 0)))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = old.owner_id AND annual_cents = 0;
    INSERT INTO owner_rent_in_force_changes (owner_id, change_date, annual_cents)
    SELECT new.owner_id, x.d, SUM(x.v) FROM (
        SELECT new.effective_date AS d, ((COALESCE(new.annual_rent_cents, 0)) - COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0)) AS v
        UNION ALL
        SELECT (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.owner_id = new.owner_id AND n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (old.id, new.id)), (COALESCE((SELECT (COALESCE(p.annual_rent_cents, 0)) FROM rent_schedule p WHERE p.owner_id = new.owner_id AND p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) - (COALESCE(new.annual_rent_cents, 0)))) x
    WHERE x.d IS NOT NULL GROUP BY x.d HAVING SUM(x.v) <> 0
    ON CONFLICT (owner_id, change_date) DO UPDATE SET annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_rent_in_force_changes WHERE owner_id = new.owner_id AND annual_cents = 0;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_property_insert;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_property_insert AFTER INSERT ON properties BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_property_delete;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_property_delete AFTER DELETE ON properties BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_property_update;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_property_update AFTER UPDATE OF id, owner_id, capital_value_cents, hh_insulation_compliant, hh_heating_compliant, hh_ventilation_compliant, hh_moisture_compliant, hh_draught_compliant ON properties BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_tenancy_insert;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_tenancy_insert AFTER INSERT ON tenancies BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_tenancy_delete;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_tenancy_delete AFTER DELETE ON tenancies BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_tenancy_update;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_tenancy_update AFTER UPDATE OF id, owner_id, property_id, start_date, end_date, bond_amount_cents, bond_lodged, auto_reminders_enabled ON tenancies BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_rent_insert;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_rent_insert AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_rent_delete;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_rent_delete AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;

DROP TRIGGER IF EXISTS current_tenancy_steps_rent_update;
CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_rent_update AFTER UPDATE OF id, owner_id, property_id, effective_date, weekly_rent_cents, annual_rent_cents ON rent_schedule BEGIN
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = OLD.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = OLD.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = OLD.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = OLD.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = OLD.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = OLD.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = OLD.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, -properties, -capital_value_cents, -healthy_homes, -tenancies, -occupied, -bonds, -bonds_unlodged, -auto_reminders, -weekly_cents, -annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
    DELETE FROM owner_current_tenancy_steps WHERE owner_id IN (SELECT owner_id FROM property_current_tenancy_steps WHERE property_id = NEW.property_id)
        AND properties = 0 AND capital_value_cents = 0 AND healthy_homes = 0 AND tenancies = 0 AND occupied = 0 AND bonds = 0 AND bonds_unlodged = 0 AND auto_reminders = 0 AND weekly_cents = 0 AND annual_cents = 0;
    DELETE FROM property_current_tenancy_steps WHERE property_id = NEW.property_id;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.annual_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE p.id = NEW.property_id UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE t.property_id = NEW.property_id AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE r.property_id = NEW.property_id) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE p.id = NEW.property_id AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
    INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents FROM property_current_tenancy_steps WHERE property_id = NEW.property_id
    ON CONFLICT (owner_id, step_date) DO UPDATE SET properties = properties + excluded.properties, capital_value_cents = capital_value_cents + excluded.capital_value_cents, healthy_homes = healthy_homes + excluded.healthy_homes, tenancies = tenancies + excluded.tenancies, occupied = occupied + excluded.occupied, bonds = bonds + excluded.bonds, bonds_unlodged = bonds_unlodged + excluded.bonds_unlodged, auto_reminders = auto_reminders + excluded.auto_reminders, weekly_cents = weekly_cents + excluded.weekly_cents, annual_cents = annual_cents + excluded.annual_cents;
END;
