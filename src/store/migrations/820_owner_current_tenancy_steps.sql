-- The home page's figures over an owner's properties and current tenancies, kept as steps by date so
-- that the page reads the owner's few step rows instead of every property, tenancy and rent row.
-- A figure on a day D is the sum of the owner's rows dated after D (step_date > D): each property
-- gives a row dated 'infinity' (after every date) with its figures as they will stand once every
-- dated tenancy has ended and every rent change has come (the property itself, its capital value,
-- whether it meets every healthy-homes standard, its open-ended tenancies and their rent), and a
-- row on each day its figures change (the day after a tenancy's end date, a rent change's date)
-- holding what the figures were the day before less what they are from that day. The figures of
-- a day over the property's current tenancies on it (no end date, or one on or after the day):
-- how many, whether there is any (occupied), those with a bond, with a bond not lodged, with
-- automatic reminders, and their rent in force on the later of the day and the tenancy's start
-- (the property's latest schedule row on or before it: its weekly figure, and a year of it as
-- rent::AnnualRentOf reads a row; none for a start that is not a date). Only tenancies of the
-- property's own owner count.
--
-- property_current_tenancy_steps holds each property's rows; owner_current_tenancy_steps their
-- sums by owner and date. A write to a property, its tenancies or its schedule takes the
-- property's rows out of the owner's sums, works them out afresh and puts them back.
CREATE TABLE IF NOT EXISTS property_current_tenancy_steps (
    property_id TEXT NOT NULL,
    owner_id    TEXT NOT NULL,
    step_date   TEXT NOT NULL,
    properties INTEGER NOT NULL DEFAULT 0,
    capital_value_cents INTEGER NOT NULL DEFAULT 0,
    healthy_homes INTEGER NOT NULL DEFAULT 0,
    tenancies INTEGER NOT NULL DEFAULT 0,
    occupied INTEGER NOT NULL DEFAULT 0,
    bonds INTEGER NOT NULL DEFAULT 0,
    bonds_unlodged INTEGER NOT NULL DEFAULT 0,
    auto_reminders INTEGER NOT NULL DEFAULT 0,
    weekly_cents INTEGER NOT NULL DEFAULT 0,
    annual_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, step_date)
);

CREATE TABLE IF NOT EXISTS owner_current_tenancy_steps (
    owner_id    TEXT NOT NULL,
    step_date   TEXT NOT NULL,
    properties INTEGER NOT NULL DEFAULT 0,
    capital_value_cents INTEGER NOT NULL DEFAULT 0,
    healthy_homes INTEGER NOT NULL DEFAULT 0,
    tenancies INTEGER NOT NULL DEFAULT 0,
    occupied INTEGER NOT NULL DEFAULT 0,
    bonds INTEGER NOT NULL DEFAULT 0,
    bonds_unlodged INTEGER NOT NULL DEFAULT 0,
    auto_reminders INTEGER NOT NULL DEFAULT 0,
    weekly_cents INTEGER NOT NULL DEFAULT 0,
    annual_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, step_date)
);

-- The properties already there.
DELETE FROM property_current_tenancy_steps;
DELETE FROM owner_current_tenancy_steps;
    INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
    SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity' THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity' THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, 0) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE true UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (y.n > 0)) AS occupied, SUM(y.sign * y.bonds) AS bonds,
            SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n, SUM(COALESCE(t.bond_amount_cents, 0) > 0) AS bonds,
                SUM(COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, 0)) AS bonds_unlodged,
                SUM(COALESCE(t.auto_reminders_enabled, 0) <> 0) AS auto_reminders,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS weekly_cents,
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity' THEN '9999-12-31' ELSE date(c2.d, '-1 day') END AS at
                  FROM (SELECT p.id AS pid, 'infinity' AS d FROM properties p WHERE true UNION SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, date(t.end_date, '+1 day') AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE true AND (c.d = 'infinity' OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);

INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
SELECT owner_id, step_date, SUM(properties), SUM(capital_value_cents), SUM(healthy_homes), SUM(tenancies), SUM(occupied), SUM(bonds), SUM(bonds_unlodged), SUM(auto_reminders), SUM(weekly_cents), SUM(annual_cents) FROM property_current_tenancy_steps GROUP BY owner_id, step_date;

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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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

CREATE TRIGGER IF NOT EXISTS current_tenancy_steps_rent_update AFTER UPDATE OF id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period, payment_frequency ON rent_schedule BEGIN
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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
                SUM(CASE WHEN date(t.start_date) IS NULL THEN 0 ELSE COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN CAST(r.rent_cents_per_period AS INTEGER) * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE CAST(COALESCE(r.weekly_rent_cents, 0) AS INTEGER) * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= MAX(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0) END) AS annual_cents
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

-- The income panel names the properties of the largest twelve months' income: read from the top of
-- this index instead of sorting every property's row.
CREATE INDEX IF NOT EXISTS idx_property_year_income_owner_end_income ON property_year_income
    (owner_id, end_month, income_cents, property_id);
