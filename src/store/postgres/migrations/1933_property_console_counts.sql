-- The console's counts of an account are kept per property first (property_console_counts): whether
-- the account's property is managed (linked to a landlord contact or flagged), and the account's
-- open-ended tenancies of it, how many of them have a rent above 0 by their property's latest rent
-- row and that weekly rent, and whether it has one. A property with none of them has no row. The
-- account's counts (owner_console_counts) are their sums. Both are kept by the upkeep generated
-- from their registry entries (src/kept/kept.cpp), made after the numbered migrations: each written
-- property, tenancy or rent row works its property's row again, and each row so written moves its
-- account's counts by what it adds or takes away. The triggers and functions that kept the counts
-- by hand go.
CREATE TABLE IF NOT EXISTS property_console_counts (
    owner_id          UUID NOT NULL,
    property_id       UUID NOT NULL,
    managed           BIGINT NOT NULL DEFAULT 0,
    open_tenancies    BIGINT NOT NULL DEFAULT 0,
    open_with_rent    BIGINT NOT NULL DEFAULT 0,
    open_weekly_cents BIGINT NOT NULL DEFAULT 0,
    open_property     BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, property_id)
);

ALTER TABLE property_console_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_console_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_console_counts_owner ON property_console_counts;

CREATE POLICY property_console_counts_owner ON property_console_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS property_console_counts_admin ON property_console_counts;

CREATE POLICY property_console_counts_admin ON property_console_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

DROP TRIGGER IF EXISTS owner_console_counts_property_insert ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_property_delete ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_property_update ON properties;
DROP TRIGGER IF EXISTS owner_console_counts_watch_insert ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_console_counts_watch_delete ON tenancy_arrears_watch;
DROP TRIGGER IF EXISTS owner_console_counts_watch_update ON tenancy_arrears_watch;
DROP FUNCTION IF EXISTS owner_console_counts_on_property();
DROP FUNCTION IF EXISTS owner_console_counts_on_watch();
DROP FUNCTION IF EXISTS owner_console_counts_move_managed(uuid[], integer[]);
DROP FUNCTION IF EXISTS owner_console_counts_move_open(uuid[], uuid[], integer[], integer[], bigint[]);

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
