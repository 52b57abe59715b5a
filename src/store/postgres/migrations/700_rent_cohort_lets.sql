-- The property page's rent comparison counts the current tenancies of its cohort (every account's
-- properties of the same city, type and bedroom count) that have a rent in force. Kept here per
-- property and end date, so that the count is one range of the cohort index, read from the index
-- alone, instead of each cohort property's tenancies and rent schedule:
--   SUM(lets) WHERE city, type and bedrooms match AND ends_on >= today AND rent_from <= today.
-- A row counts a property's tenancies of one end date ('9999-12-31' while open) of the property's
-- own account, with the earliest date of the property's rent schedule rows of that account (a
-- property without rent has no rows). Any change of a property, its tenancies or its rent
-- schedule sums the property's rows afresh from them; a property that goes takes its rows along.

CREATE TABLE IF NOT EXISTS rent_cohort_lets (
    property_id   UUID NOT NULL,
    owner_id      UUID NOT NULL,
    city          TEXT,
    property_type TEXT,
    bedrooms      INTEGER,
    ends_on       DATE NOT NULL,
    rent_from     DATE NOT NULL,
    lets          BIGINT NOT NULL,
    PRIMARY KEY (property_id, ends_on)
);

CREATE INDEX IF NOT EXISTS idx_rent_cohort_lets_cohort
    ON rent_cohort_lets (city, property_type, bedrooms, ends_on, rent_from, lets);

ALTER TABLE rent_cohort_lets ENABLE ROW LEVEL SECURITY;

ALTER TABLE rent_cohort_lets FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS rent_cohort_lets_owner ON rent_cohort_lets;

CREATE POLICY rent_cohort_lets_owner ON rent_cohort_lets
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS rent_cohort_lets_admin ON rent_cohort_lets;

CREATE POLICY rent_cohort_lets_admin ON rent_cohort_lets
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- A property's rows summed afresh from its tenancies and rent schedule (none when it is gone, has
-- no rent or no tenancy).
CREATE OR REPLACE FUNCTION rent_cohort_lets_refresh(pid UUID) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = pid;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, DATE '9999-12-31'), r.rent_from,
           COUNT(*)
    FROM properties p
    CROSS JOIN LATERAL (SELECT MIN(rs.effective_date) AS rent_from FROM rent_schedule rs
                        WHERE rs.property_id = p.id AND rs.owner_id = p.owner_id) r
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = pid AND r.rent_from IS NOT NULL
    GROUP BY p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, DATE '9999-12-31'), r.rent_from;
END
$$;

-- A tenancy's or rent schedule row's property, before and after the change.
CREATE OR REPLACE FUNCTION rent_cohort_lets_on_property_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM rent_cohort_lets_refresh(OLD.property_id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.property_id IS DISTINCT FROM OLD.property_id) THEN
        PERFORM rent_cohort_lets_refresh(NEW.property_id);
    END IF;
    RETURN NULL;
END
$$;

-- The property itself, before and after the change.
CREATE OR REPLACE FUNCTION rent_cohort_lets_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM rent_cohort_lets_refresh(OLD.id);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.id IS DISTINCT FROM OLD.id) THEN
        PERFORM rent_cohort_lets_refresh(NEW.id);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_add ON tenancies;
CREATE TRIGGER rent_cohort_lets_tenancy_add AFTER INSERT ON tenancies
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_change ON tenancies;
CREATE TRIGGER rent_cohort_lets_tenancy_change AFTER UPDATE OF property_id, owner_id, end_date ON tenancies
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_tenancy_take ON tenancies;
CREATE TRIGGER rent_cohort_lets_tenancy_take AFTER DELETE ON tenancies
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_rent_add ON rent_schedule;
CREATE TRIGGER rent_cohort_lets_rent_add AFTER INSERT ON rent_schedule
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_rent_change ON rent_schedule;
CREATE TRIGGER rent_cohort_lets_rent_change AFTER UPDATE OF property_id, owner_id, effective_date ON rent_schedule
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_rent_take ON rent_schedule;
CREATE TRIGGER rent_cohort_lets_rent_take AFTER DELETE ON rent_schedule
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property_row();

DROP TRIGGER IF EXISTS rent_cohort_lets_property_add ON properties;
CREATE TRIGGER rent_cohort_lets_property_add AFTER INSERT ON properties
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property();

DROP TRIGGER IF EXISTS rent_cohort_lets_property_change ON properties;
CREATE TRIGGER rent_cohort_lets_property_change AFTER UPDATE OF id, owner_id, city, property_type, bedrooms ON properties
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property();

DROP TRIGGER IF EXISTS rent_cohort_lets_property_take ON properties;
CREATE TRIGGER rent_cohort_lets_property_take AFTER DELETE ON properties
    FOR EACH ROW EXECUTE FUNCTION rent_cohort_lets_on_property();

-- The properties already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, DATE '9999-12-31'), r.rent_from, COUNT(*)
FROM properties p
JOIN (SELECT rs.property_id, rs.owner_id, MIN(rs.effective_date) AS rent_from FROM rent_schedule rs
      GROUP BY rs.property_id, rs.owner_id) r ON r.property_id = p.id AND r.owner_id = p.owner_id
JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
GROUP BY p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, DATE '9999-12-31'), r.rent_from
ON CONFLICT (property_id, ends_on) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);
