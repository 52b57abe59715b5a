-- The property page's rent comparison counts the current tenancies of its cohort (every account's
-- properties of the same city, type and bedroom count) that have a rent in force. Kept here per
-- property and end date, so that the count is one range of the cohort index, read from the index
-- alone, instead of each cohort property's tenancies and rent schedule:
--   SUM(lets) WHERE city, type and bedrooms match AND ends_on >= today AND rent_from <= today.
-- A row counts a property's tenancies of one end date ('9999-12-31' while open) of the property's
-- own account, with the earliest date of the property's rent schedule rows of that account (a
-- property without rent has no rows). Any change of a property, its tenancies or its rent
-- schedule sums the property's rows afresh from them; a property that goes takes its rows along.

-- Without a rowid: a property's rows are found in one search of their key.
CREATE TABLE IF NOT EXISTS rent_cohort_lets (
    property_id   TEXT NOT NULL,
    owner_id      TEXT NOT NULL,
    city          TEXT,
    property_type TEXT,
    bedrooms      INTEGER,
    ends_on       TEXT NOT NULL,
    rent_from     TEXT NOT NULL,
    lets          INTEGER NOT NULL,
    PRIMARY KEY (property_id, ends_on)
) WITHOUT ROWID;

CREATE INDEX IF NOT EXISTS idx_rent_cohort_lets_cohort
    ON rent_cohort_lets (city, property_type, bedrooms, ends_on, rent_from, lets);

-- The properties already there.
INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
FROM properties p
JOIN (SELECT rs.property_id, rs.owner_id, MIN(rs.effective_date) AS rent_from FROM rent_schedule rs
      GROUP BY rs.property_id, rs.owner_id) r ON r.property_id = p.id AND r.owner_id = p.owner_id
JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
WHERE true
GROUP BY p.id, COALESCE(t.end_date, '9999-12-31')
ON CONFLICT (property_id, ends_on) DO NOTHING;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_tenancy_add
AFTER INSERT ON tenancies
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_tenancy_change
AFTER UPDATE OF property_id, owner_id, end_date ON tenancies
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_tenancy_take
AFTER DELETE ON tenancies
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_property_add
AFTER INSERT ON properties
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_property_change
AFTER UPDATE OF id, owner_id, city, property_type, bedrooms ON properties
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_property_take
AFTER DELETE ON properties
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_rent_add
AFTER INSERT ON rent_schedule
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_rent_change
AFTER UPDATE OF property_id, owner_id, effective_date ON rent_schedule
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
    DELETE FROM rent_cohort_lets WHERE property_id = NEW.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = NEW.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = NEW.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;

CREATE TRIGGER IF NOT EXISTS rent_cohort_lets_rent_take
AFTER DELETE ON rent_schedule
BEGIN
    DELETE FROM rent_cohort_lets WHERE property_id = OLD.property_id;
    INSERT INTO rent_cohort_lets (property_id, owner_id, city, property_type, bedrooms, ends_on, rent_from, lets)
    SELECT p.id, p.owner_id, p.city, p.property_type, p.bedrooms, COALESCE(t.end_date, '9999-12-31'), r.rent_from, COUNT(*)
    FROM properties p
    JOIN (SELECT MIN(rs.effective_date) AS rent_from FROM properties q JOIN rent_schedule rs
          ON rs.property_id = q.id AND rs.owner_id = q.owner_id WHERE q.id = OLD.property_id) r ON r.rent_from IS NOT NULL
    JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id
    WHERE p.id = OLD.property_id
    GROUP BY COALESCE(t.end_date, '9999-12-31');
END;
