-- The console's counts of an account are kept per property first (property_console_counts): whether
-- the account's property is managed (linked to a landlord contact or flagged), and the account's
-- open-ended tenancies of it, how many of them have a rent above 0 by their property's latest rent
-- row and that weekly rent, and whether it has one. A property with none of them has no row. The
-- account's counts (owner_console_counts) are their sums. Both are kept by the upkeep generated
-- from their registry entries (src/kept/kept.cpp), made after the numbered migrations: each written
-- property, tenancy or rent row works its property's row again, and each row so written moves its
-- account's counts by what it adds or takes away. The triggers that kept the counts by hand go.
CREATE TABLE IF NOT EXISTS property_console_counts (
    owner_id          TEXT NOT NULL,
    property_id       TEXT NOT NULL,
    managed           INTEGER NOT NULL DEFAULT 0,
    open_tenancies    INTEGER NOT NULL DEFAULT 0,
    open_with_rent    INTEGER NOT NULL DEFAULT 0,
    open_weekly_cents INTEGER NOT NULL DEFAULT 0,
    open_property     INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, property_id)
) WITHOUT ROWID;

DROP TRIGGER IF EXISTS owner_console_counts_property_insert;
DROP TRIGGER IF EXISTS owner_console_counts_property_delete;
DROP TRIGGER IF EXISTS owner_console_counts_property_update;
DROP TRIGGER IF EXISTS owner_console_counts_watch_insert;
DROP TRIGGER IF EXISTS owner_console_counts_watch_delete;
DROP TRIGGER IF EXISTS owner_console_counts_watch_update;

-- The properties and open-ended tenancies already there, and the accounts' counts from them.
INSERT INTO property_console_counts (owner_id, property_id, managed, open_tenancies, open_with_rent, open_weekly_cents,
    open_property)
SELECT x.owner_id, x.property_id, SUM(x.managed), SUM(x.opened), SUM(x.with_rent), SUM(x.weekly), MAX(x.opened) FROM (
    SELECT p.owner_id, p.id AS property_id,
        CASE WHEN p.landlord_contact_id IS NOT NULL OR p.is_pm_managed THEN 1 ELSE 0 END AS managed, 0 AS opened,
        0 AS with_rent, 0 AS weekly
    FROM properties p WHERE p.owner_id IS NOT NULL
    UNION ALL
    SELECT w.owner_id, w.property_id, 0, 1, CASE WHEN w.weekly > 0 THEN 1 ELSE 0 END,
        CASE WHEN w.weekly > 0 THEN w.weekly ELSE 0 END
    FROM (SELECT t.owner_id, t.property_id, COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r
            WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)
            AS weekly
        FROM tenancies t WHERE t.end_date IS NULL AND t.property_id IS NOT NULL) w) x
WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = x.owner_id)
GROUP BY x.owner_id, x.property_id
HAVING SUM(x.managed) > 0 OR SUM(x.opened) > 0;

DELETE FROM owner_console_counts;
INSERT INTO owner_console_counts (owner_id, managed_properties, open_tenancies, open_with_rent, open_weekly_cents,
    open_properties)
SELECT c.owner_id, SUM(c.managed), SUM(c.open_tenancies), SUM(c.open_with_rent), SUM(c.open_weekly_cents),
    SUM(c.open_property)
FROM property_console_counts c GROUP BY c.owner_id;
