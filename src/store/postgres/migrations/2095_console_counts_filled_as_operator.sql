-- The console's counts filled again from every account's rows. The fill that made
-- property_console_counts read the properties, tenancies and rent rows through the owner policies
-- without the operator's setting, so on a database migrated by the application role (no superuser)
-- it read none: the table stayed empty and owner_console_counts kept the rows of the triggers it
-- replaced, until a check repaired each account. Each property's row is worked from its rows as its
-- registry entry (src/kept/kept.cpp) works it, and each account's counts are their sums.
SELECT set_config('app.is_admin', 'true', true);

DELETE FROM property_console_counts;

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

SELECT set_config('app.is_admin', 'false', true);
