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
    property_id UUID NOT NULL,
    owner_id    UUID NOT NULL,
    step_date   DATE NOT NULL,
    properties BIGINT NOT NULL DEFAULT 0,
    capital_value_cents BIGINT NOT NULL DEFAULT 0,
    healthy_homes BIGINT NOT NULL DEFAULT 0,
    tenancies BIGINT NOT NULL DEFAULT 0,
    occupied BIGINT NOT NULL DEFAULT 0,
    bonds BIGINT NOT NULL DEFAULT 0,
    bonds_unlodged BIGINT NOT NULL DEFAULT 0,
    auto_reminders BIGINT NOT NULL DEFAULT 0,
    weekly_cents BIGINT NOT NULL DEFAULT 0,
    annual_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, step_date)
);

CREATE TABLE IF NOT EXISTS owner_current_tenancy_steps (
    owner_id    UUID NOT NULL,
    step_date   DATE NOT NULL,
    properties BIGINT NOT NULL DEFAULT 0,
    capital_value_cents BIGINT NOT NULL DEFAULT 0,
    healthy_homes BIGINT NOT NULL DEFAULT 0,
    tenancies BIGINT NOT NULL DEFAULT 0,
    occupied BIGINT NOT NULL DEFAULT 0,
    bonds BIGINT NOT NULL DEFAULT 0,
    bonds_unlodged BIGINT NOT NULL DEFAULT 0,
    auto_reminders BIGINT NOT NULL DEFAULT 0,
    weekly_cents BIGINT NOT NULL DEFAULT 0,
    annual_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, step_date)
);

ALTER TABLE property_current_tenancy_steps ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_current_tenancy_steps FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_current_tenancy_steps_owner ON property_current_tenancy_steps;

CREATE POLICY property_current_tenancy_steps_owner ON property_current_tenancy_steps
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS property_current_tenancy_steps_admin ON property_current_tenancy_steps;

CREATE POLICY property_current_tenancy_steps_admin ON property_current_tenancy_steps
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE owner_current_tenancy_steps ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_current_tenancy_steps FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_current_tenancy_steps_owner ON owner_current_tenancy_steps;

CREATE POLICY owner_current_tenancy_steps_owner ON owner_current_tenancy_steps
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_current_tenancy_steps_admin ON owner_current_tenancy_steps;

CREATE POLICY owner_current_tenancy_steps_admin ON owner_current_tenancy_steps
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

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
                SUM(COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period::bigint * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE COALESCE(r.weekly_rent_cents, 0)::bigint * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= GREATEST(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0)) AS annual_cents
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

CREATE OR REPLACE FUNCTION current_tenancy_steps_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM current_tenancy_steps_refresh(OLD.id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.id IS DISTINCT FROM OLD.id) THEN
        PERFORM current_tenancy_steps_refresh(NEW.id);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION current_tenancy_steps_on_property_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM current_tenancy_steps_refresh(OLD.property_id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.property_id IS DISTINCT FROM OLD.property_id) THEN
        PERFORM current_tenancy_steps_refresh(NEW.property_id);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS current_tenancy_steps_property ON properties;
CREATE TRIGGER current_tenancy_steps_property
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, capital_value_cents, hh_insulation_compliant, hh_heating_compliant,
    hh_ventilation_compliant, hh_moisture_compliant, hh_draught_compliant ON properties
FOR EACH ROW EXECUTE FUNCTION current_tenancy_steps_on_property();

DROP TRIGGER IF EXISTS current_tenancy_steps_tenancy ON tenancies;
CREATE TRIGGER current_tenancy_steps_tenancy
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, property_id, start_date, end_date, bond_amount_cents, bond_lodged,
    auto_reminders_enabled ON tenancies
FOR EACH ROW EXECUTE FUNCTION current_tenancy_steps_on_property_row();

DROP TRIGGER IF EXISTS current_tenancy_steps_rent ON rent_schedule;
CREATE TRIGGER current_tenancy_steps_rent
AFTER INSERT OR DELETE OR UPDATE OF id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period,
    payment_frequency ON rent_schedule
FOR EACH ROW EXECUTE FUNCTION current_tenancy_steps_on_property_row();

-- The properties already there, read and written across owners.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM property_current_tenancy_steps;
DELETE FROM owner_current_tenancy_steps;
INSERT INTO property_current_tenancy_steps (property_id, owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
SELECT p.id, p.owner_id, c.d,
        CASE WHEN c.d = 'infinity'::date THEN 1 ELSE 0 END,
        CASE WHEN c.d = 'infinity'::date THEN COALESCE(p.capital_value_cents, 0) ELSE 0 END,
        CASE WHEN c.d = 'infinity'::date THEN CASE WHEN COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND p.hh_moisture_compliant AND p.hh_draught_compliant, false) THEN 1 ELSE 0 END ELSE 0 END,
        COALESCE(g.tenancies, 0), COALESCE(g.occupied, 0), COALESCE(g.bonds, 0), COALESCE(g.bonds_unlodged, 0),
        COALESCE(g.auto_reminders, 0), COALESCE(g.weekly_cents, 0), COALESCE(g.annual_cents, 0)
    FROM properties p
    JOIN (SELECT p.id AS pid, 'infinity'::date AS d FROM properties p WHERE true UNION SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c ON c.pid = p.id AND c.d IS NOT NULL
    LEFT JOIN (SELECT y.pid, y.d, SUM(y.sign * y.n) AS tenancies, SUM(y.sign * (CASE WHEN y.n > 0 THEN 1 ELSE 0 END)) AS occupied,
            SUM(y.sign * y.bonds) AS bonds, SUM(y.sign * y.bonds_unlodged) AS bonds_unlodged, SUM(y.sign * y.auto_reminders) AS auto_reminders,
            SUM(y.sign * y.weekly_cents) AS weekly_cents, SUM(y.sign * y.annual_cents) AS annual_cents
        FROM (SELECT x.pid, x.d, x.sign, COUNT(t.id) AS n,
                SUM(CASE WHEN COALESCE(t.bond_amount_cents, 0) > 0 THEN 1 ELSE 0 END) AS bonds,
                SUM(CASE WHEN COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, false) THEN 1 ELSE 0 END) AS bonds_unlodged,
                SUM(CASE WHEN COALESCE(t.auto_reminders_enabled, false) THEN 1 ELSE 0 END) AS auto_reminders,
                SUM(COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0)::bigint FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= GREATEST(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0)) AS weekly_cents,
                SUM(COALESCE((SELECT CASE WHEN COALESCE(r.rent_cents_per_period, 0) > 0 THEN r.rent_cents_per_period::bigint * (CASE r.payment_frequency WHEN 'monthly' THEN 12 WHEN 'fortnightly' THEN 26 ELSE 52 END) ELSE COALESCE(r.weekly_rent_cents, 0)::bigint * 52 END FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND r.effective_date <= GREATEST(t.start_date, x.at) ORDER BY r.effective_date DESC LIMIT 1), 0)) AS annual_cents
            FROM (SELECT c2.pid, c2.d, 1 AS sign, CASE WHEN c2.d = 'infinity'::date THEN '9999-12-31'::date ELSE c2.d - 1 END AS at
                  FROM (SELECT p.id AS pid, 'infinity'::date AS d FROM properties p WHERE true UNION SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c2 WHERE c2.d IS NOT NULL
                  UNION ALL
                  SELECT c3.pid, c3.d, -1, c3.d FROM (SELECT t.property_id AS pid, t.end_date + 1 AS d FROM tenancies t WHERE true AND t.end_date IS NOT NULL AND t.end_date < 'infinity'::date UNION SELECT r.property_id, r.effective_date FROM rent_schedule r WHERE true) c3 WHERE c3.d IS NOT NULL) x
            JOIN properties xp ON xp.id = x.pid
            JOIN tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND (t.end_date IS NULL OR t.end_date >= x.at)
            GROUP BY x.pid, x.d, x.sign) y
        GROUP BY y.pid, y.d) g ON g.pid = c.pid AND g.d = c.d
    WHERE true AND (c.d = 'infinity'::date OR COALESCE(g.tenancies, 0) <> 0 OR COALESCE(g.occupied, 0) <> 0 OR COALESCE(g.bonds, 0) <> 0
        OR COALESCE(g.bonds_unlodged, 0) <> 0 OR COALESCE(g.auto_reminders, 0) <> 0 OR COALESCE(g.weekly_cents, 0) <> 0
        OR COALESCE(g.annual_cents, 0) <> 0);
INSERT INTO owner_current_tenancy_steps (owner_id, step_date, properties, capital_value_cents, healthy_homes, tenancies, occupied, bonds, bonds_unlodged, auto_reminders, weekly_cents, annual_cents)
SELECT owner_id, step_date, SUM(properties), SUM(capital_value_cents), SUM(healthy_homes), SUM(tenancies), SUM(occupied), SUM(bonds), SUM(bonds_unlodged), SUM(auto_reminders), SUM(weekly_cents), SUM(annual_cents) FROM property_current_tenancy_steps GROUP BY owner_id, step_date;

SELECT set_config('app.is_admin', 'false', true);

-- The income panel names the properties of the largest twelve months' income: read from the top of
-- this index instead of sorting every property's row.
CREATE INDEX IF NOT EXISTS idx_property_year_income_owner_end_income ON property_year_income
    (owner_id, end_month, income_cents, property_id);
