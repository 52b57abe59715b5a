-- The platform's tenancy figures of the operator dashboard (properties, tenancies, tenancies in
-- force today, and the rent due over the next 30 days), kept from the changes of properties,
-- tenancies and rent schedules so that the page reads a few small rows instead of every tenancy of
-- the platform. Per slot (the first character of the owner's id, so that writers of different
-- accounts seldom touch the same row): the counts, and the sum of every dated change of the two
-- figures that move with the calendar; per date and slot, the changes that take effect that day.
-- A figure today is the slot sums less the changes dated after today (a bounded read: only the
-- changes still to come).
--
-- The changes: a tenancy counts as in force from the start and stops the day after its end. Its
-- rent due is, for each schedule row of its property, the row's weekly rent * 30 / 7 from the
-- row's date until the next row's date or 31 days after the tenancy's end, whichever comes first
-- (the dashboard counts tenancies that ended in the last 30 days). An end that is not a date counts
-- as ended long ago. A schedule row that comes replaces its predecessor's rent (or none) until the
-- next row, for each tenancy of the property; one that goes gives it back; one that changes does
-- both. The slot of a tenancy's figures is its owner's, of a property's count the owner's it was
-- added with (the platform's sums are what count). A later rebuild of properties, tenancies or
-- rent_schedule must make these triggers again.
CREATE TABLE IF NOT EXISTS platform_tenancy_totals (
    slot           TEXT NOT NULL PRIMARY KEY,
    properties     INTEGER NOT NULL DEFAULT 0,
    tenancies      INTEGER NOT NULL DEFAULT 0,
    active         INTEGER NOT NULL DEFAULT 0,
    rent_due_cents INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS platform_tenancy_days (
    change_date    TEXT NOT NULL,
    slot           TEXT NOT NULL,
    active         INTEGER NOT NULL DEFAULT 0,
    rent_due_cents INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (change_date, slot)
);

-- Each tenancy with each schedule row of its property: the rent and the date it stops counting
-- (NULL: never).
INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
SELECT g.slot, SUM(g.pr), SUM(g.tn), SUM(g.a), SUM(g.c) FROM (
    SELECT substr(owner_id, 1, 1) AS slot, 1 AS pr, 0 AS tn, 0 AS a, 0 AS c FROM properties
    UNION ALL
    SELECT substr(owner_id, 1, 1), 0, 1, end_date IS NULL, 0 FROM tenancies
    UNION ALL
    SELECT p.slot, 0, 0, 0, p.v FROM (
        SELECT q.slot, q.e, q.v,
            (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
                (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id
                    AND n.effective_date > s.effective_date) AS n,
                (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t JOIN rent_schedule s ON s.property_id = t.property_id) q) p
    WHERE p.stop IS NULL) g
GROUP BY g.slot;

INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
    SELECT COALESCE(date(end_date, '+1 day'), '0000-01-01') AS d, substr(owner_id, 1, 1) AS slot, -1 AS a, 0 AS c
    FROM tenancies WHERE end_date IS NOT NULL
    UNION ALL
    SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END, p.slot, 0, CASE k.k WHEN 1 THEN p.v ELSE -p.v END FROM (
        SELECT q.slot, q.e, q.v,
            (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
                (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id
                    AND n.effective_date > s.effective_date) AS n,
                (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t JOIN rent_schedule s ON s.property_id = t.property_id) q) p
    CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
    WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_property_add AFTER INSERT ON properties BEGIN
    INSERT INTO platform_tenancy_totals (slot, properties) VALUES (substr(new.owner_id, 1, 1), 1)
    ON CONFLICT (slot) DO UPDATE SET properties = properties + excluded.properties;
END;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_property_take AFTER DELETE ON properties BEGIN
    INSERT INTO platform_tenancy_totals (slot, properties) VALUES (substr(old.owner_id, 1, 1), -1)
    ON CONFLICT (slot) DO UPDATE SET properties = properties + excluded.properties;
END;

-- A tenancy's own part: counted, in force until the day after its end, and its rent with each
-- schedule row of its property (the schedule as it stands).
CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_tenancy_add AFTER INSERT ON tenancies BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT COALESCE(date(new.end_date, '+1 day'), '0000-01-01') AS d, substr(new.owner_id, 1, 1) AS slot, -1 AS a, 0 AS c WHERE new.end_date IS NOT NULL
        UNION ALL
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN p.v ELSE -p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(new.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN new.end_date IS NULL THEN NULL ELSE COALESCE(date(new.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = new.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT substr(new.owner_id, 1, 1), 0, 1, (new.end_date IS NULL),
        COALESCE((SELECT SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(new.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN new.end_date IS NULL THEN NULL ELSE COALESCE(date(new.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = new.property_id) q) p WHERE p.stop IS NULL), 0) WHERE true
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_tenancy_take AFTER DELETE ON tenancies BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT COALESCE(date(old.end_date, '+1 day'), '0000-01-01') AS d, substr(old.owner_id, 1, 1) AS slot, 1 AS a, 0 AS c WHERE old.end_date IS NOT NULL
        UNION ALL
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN -p.v ELSE p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(old.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN old.end_date IS NULL THEN NULL ELSE COALESCE(date(old.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = old.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT substr(old.owner_id, 1, 1), 0, -1, -(old.end_date IS NULL),
        -COALESCE((SELECT SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(old.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN old.end_date IS NULL THEN NULL ELSE COALESCE(date(old.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = old.property_id) q) p WHERE p.stop IS NULL), 0) WHERE true
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_tenancy_change AFTER UPDATE OF owner_id, property_id, end_date ON tenancies BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT COALESCE(date(old.end_date, '+1 day'), '0000-01-01') AS d, substr(old.owner_id, 1, 1) AS slot, 1 AS a, 0 AS c WHERE old.end_date IS NOT NULL
        UNION ALL
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN -p.v ELSE p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(old.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN old.end_date IS NULL THEN NULL ELSE COALESCE(date(old.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = old.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT substr(old.owner_id, 1, 1), 0, -1, -(old.end_date IS NULL),
        -COALESCE((SELECT SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(old.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN old.end_date IS NULL THEN NULL ELSE COALESCE(date(old.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = old.property_id) q) p WHERE p.stop IS NULL), 0) WHERE true
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT COALESCE(date(new.end_date, '+1 day'), '0000-01-01') AS d, substr(new.owner_id, 1, 1) AS slot, -1 AS a, 0 AS c WHERE new.end_date IS NOT NULL
        UNION ALL
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN p.v ELSE -p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(new.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN new.end_date IS NULL THEN NULL ELSE COALESCE(date(new.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = new.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT substr(new.owner_id, 1, 1), 0, 1, (new.end_date IS NULL),
        COALESCE((SELECT SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(new.owner_id, 1, 1) AS slot, s.effective_date AS e, CAST(s.weekly_rent_cents AS INTEGER) * 30 / 7 AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date) AS n, (CASE WHEN new.end_date IS NULL THEN NULL ELSE COALESCE(date(new.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM rent_schedule s WHERE s.property_id = new.property_id) q) p WHERE p.stop IS NULL), 0) WHERE true
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

-- A schedule row's part: for each tenancy of its property, its rent in place of its predecessor's
-- (or none) from its date until the next row's (the rows besides itself as they stand).
CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_rent_add AFTER INSERT ON rent_schedule BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN p.v ELSE -p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, new.effective_date AS e,
            CAST(new.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = new.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT p.slot, 0, 0, 0, SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, new.effective_date AS e,
            CAST(new.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = new.property_id) q) p WHERE p.stop IS NULL GROUP BY p.slot
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_rent_take AFTER DELETE ON rent_schedule BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN -p.v ELSE p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, old.effective_date AS e,
            CAST(old.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = old.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT p.slot, 0, 0, 0, -SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, old.effective_date AS e,
            CAST(old.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = old.property_id) q) p WHERE p.stop IS NULL GROUP BY p.slot
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

CREATE TRIGGER IF NOT EXISTS platform_tenancy_totals_rent_change AFTER UPDATE OF id, property_id, effective_date, weekly_rent_cents ON rent_schedule BEGIN
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN -p.v ELSE p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, old.effective_date AS e,
            CAST(old.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id, new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = old.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT p.slot, 0, 0, 0, -SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, old.effective_date AS e,
            CAST(old.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = old.property_id AND p.effective_date < old.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = old.property_id AND n.effective_date > old.effective_date AND n.id NOT IN (old.id, new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = old.property_id) q) p WHERE p.stop IS NULL GROUP BY p.slot
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
    SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
        SELECT CASE k.k WHEN 1 THEN p.e ELSE p.stop END AS d, p.slot, 0 AS a, CASE k.k WHEN 1 THEN p.v ELSE -p.v END AS c
        FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, new.effective_date AS e,
            CAST(new.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (old.id, new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = new.property_id) q) p
        CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k
        WHERE (p.stop IS NULL OR p.stop > p.e) AND (k.k = 1 OR p.stop IS NOT NULL)) x
    GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
    ON CONFLICT (change_date, slot) DO UPDATE SET active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
    INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
    SELECT p.slot, 0, 0, 0, SUM(p.v) FROM (SELECT q.slot, q.e, q.v, (CASE WHEN q.n IS NULL THEN q.e31 WHEN q.e31 IS NULL OR q.n < q.e31 THEN q.n ELSE q.e31 END) AS stop FROM (
            SELECT substr(t.owner_id, 1, 1) AS slot, new.effective_date AS e,
            CAST(new.weekly_rent_cents AS INTEGER) * 30 / 7 - COALESCE((SELECT CAST(p.weekly_rent_cents AS INTEGER) * 30 / 7 FROM rent_schedule p WHERE p.property_id = new.property_id AND p.effective_date < new.effective_date AND p.id NOT IN (old.id, new.id) ORDER BY p.effective_date DESC LIMIT 1), 0) AS v,
            (SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = new.property_id AND n.effective_date > new.effective_date AND n.id NOT IN (old.id, new.id)) AS n, (CASE WHEN t.end_date IS NULL THEN NULL ELSE COALESCE(date(t.end_date, '+31 days'), '0000-01-01') END) AS e31
            FROM tenancies t WHERE t.property_id = new.property_id) q) p WHERE p.stop IS NULL GROUP BY p.slot
    ON CONFLICT (slot) DO UPDATE SET tenancies = tenancies + excluded.tenancies, active = active + excluded.active,
        rent_due_cents = rent_due_cents + excluded.rent_due_cents;
END;

-- PostgreSQL notes each statement's differences here and moves the totals at commit; SQLite's row
-- triggers above move them at once, and leave this table empty.
CREATE TABLE IF NOT EXISTS platform_tenancy_changes (
    xact           INTEGER NOT NULL,
    slot           TEXT NOT NULL,
    change_date    TEXT,
    properties     INTEGER NOT NULL DEFAULT 0,
    tenancies      INTEGER NOT NULL DEFAULT 0,
    active         INTEGER NOT NULL DEFAULT 0,
    rent_due_cents INTEGER NOT NULL DEFAULT 0
);
