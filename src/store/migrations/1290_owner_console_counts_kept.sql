-- What the property manager's console counts over the whole of an account, kept again: worked out
-- on read, each count was an index range of every managed property and every open-ended tenancy of
-- the account (at 2,000 properties the console home's and the overview's statements read 32,000 and
-- 18,000 SQLite VM steps against 8,000 and 4,700 at 500), so those pages grew with the portfolio.
-- Kept per account: its properties linked to a landlord contact or flagged managed (its own half of
-- the manager's reach); its open-ended tenancies (kept arrears rows with no end date and a
-- property), how many of them have a rent above 0 and their weekly rent; and the properties with at
-- least one of them. What depends on the day (which of them may owe, those with an end date still
-- to come) is read by index ranges beside it. An account without a row has none. The triggers move
-- a figure by what each row that comes, goes or changes adds or takes away; a property is counted
-- once however many of its tenancies are open-ended (each change tests the property's other rows in
-- the owner's index).
CREATE TABLE IF NOT EXISTS owner_console_counts (
    owner_id           TEXT NOT NULL PRIMARY KEY,
    managed_properties INTEGER NOT NULL DEFAULT 0,
    open_tenancies     INTEGER NOT NULL DEFAULT 0,
    open_with_rent     INTEGER NOT NULL DEFAULT 0,
    open_weekly_cents  INTEGER NOT NULL DEFAULT 0,
    open_properties    INTEGER NOT NULL DEFAULT 0
);

INSERT INTO owner_console_counts (owner_id, managed_properties, open_tenancies, open_with_rent, open_weekly_cents, open_properties)
SELECT c.owner_id, SUM(c.m), SUM(c.n), SUM(c.r), SUM(c.w), SUM(c.p) FROM (
    SELECT p.owner_id, COUNT(*) AS m, 0 AS n, 0 AS r, 0 AS w, 0 AS p FROM properties p
    WHERE p.owner_id IS NOT NULL AND (p.landlord_contact_id IS NOT NULL OR p.is_pm_managed) GROUP BY p.owner_id
    UNION ALL
    SELECT w.owner_id, 0, COUNT(*), SUM(CASE WHEN w.rent_positive THEN 1 ELSE 0 END),
        SUM(CASE WHEN w.rent_positive THEN w.latest_weekly_cents ELSE 0 END), COUNT(DISTINCT w.property_id)
    FROM tenancy_arrears_watch w WHERE w.end_date IS NULL AND w.property_id IS NOT NULL GROUP BY w.owner_id) c
GROUP BY c.owner_id;

-- A property that comes, goes, or is linked, unlinked, flagged, unflagged or moved to another owner.
CREATE TRIGGER IF NOT EXISTS owner_console_counts_property_insert
AFTER INSERT ON properties
WHEN NEW.owner_id IS NOT NULL AND (NEW.landlord_contact_id IS NOT NULL OR NEW.is_pm_managed)
BEGIN
    INSERT INTO owner_console_counts (owner_id, managed_properties) VALUES (NEW.owner_id, 1)
    ON CONFLICT (owner_id) DO UPDATE SET managed_properties = managed_properties + 1;
END;

CREATE TRIGGER IF NOT EXISTS owner_console_counts_property_delete
AFTER DELETE ON properties
WHEN OLD.landlord_contact_id IS NOT NULL OR OLD.is_pm_managed
BEGIN
    UPDATE owner_console_counts SET managed_properties = managed_properties - 1 WHERE owner_id = OLD.owner_id;
END;

CREATE TRIGGER IF NOT EXISTS owner_console_counts_property_update
AFTER UPDATE OF owner_id, landlord_contact_id, is_pm_managed ON properties
WHEN OLD.owner_id IS NOT NEW.owner_id
    OR (CASE WHEN OLD.landlord_contact_id IS NOT NULL OR OLD.is_pm_managed THEN 1 ELSE 0 END)
        <> (CASE WHEN NEW.landlord_contact_id IS NOT NULL OR NEW.is_pm_managed THEN 1 ELSE 0 END)
BEGIN
    UPDATE owner_console_counts SET managed_properties = managed_properties - 1
    WHERE owner_id = OLD.owner_id AND (OLD.landlord_contact_id IS NOT NULL OR OLD.is_pm_managed);
    INSERT INTO owner_console_counts (owner_id, managed_properties)
    SELECT NEW.owner_id, 1 WHERE NEW.owner_id IS NOT NULL AND (NEW.landlord_contact_id IS NOT NULL OR NEW.is_pm_managed)
    ON CONFLICT (owner_id) DO UPDATE SET managed_properties = managed_properties + 1;
END;

-- A kept arrears row that comes open-ended: counted with its rent, and its property when none of
-- the property's other rows is open-ended.
CREATE TRIGGER IF NOT EXISTS owner_console_counts_watch_insert
AFTER INSERT ON tenancy_arrears_watch
WHEN NEW.end_date IS NULL AND NEW.property_id IS NOT NULL
BEGIN
    INSERT INTO owner_console_counts (owner_id, open_tenancies, open_with_rent, open_weekly_cents, open_properties)
    SELECT NEW.owner_id, 1, CASE WHEN NEW.rent_positive THEN 1 ELSE 0 END,
        CASE WHEN NEW.rent_positive THEN NEW.latest_weekly_cents ELSE 0 END,
        CASE WHEN EXISTS (SELECT 1 FROM tenancy_arrears_watch o WHERE o.owner_id = NEW.owner_id AND o.end_date IS NULL
            AND o.property_id = NEW.property_id AND o.tenancy_id <> NEW.tenancy_id) THEN 0 ELSE 1 END
    WHERE true
    ON CONFLICT (owner_id) DO UPDATE SET open_tenancies = open_tenancies + excluded.open_tenancies,
        open_with_rent = open_with_rent + excluded.open_with_rent, open_weekly_cents = open_weekly_cents + excluded.open_weekly_cents,
        open_properties = open_properties + excluded.open_properties;
END;

-- One that goes: taken away, and its property when no open-ended row of it is left.
CREATE TRIGGER IF NOT EXISTS owner_console_counts_watch_delete
AFTER DELETE ON tenancy_arrears_watch
WHEN OLD.end_date IS NULL AND OLD.property_id IS NOT NULL
BEGIN
    UPDATE owner_console_counts SET open_tenancies = open_tenancies - 1,
        open_with_rent = open_with_rent - (CASE WHEN OLD.rent_positive THEN 1 ELSE 0 END),
        open_weekly_cents = open_weekly_cents - (CASE WHEN OLD.rent_positive THEN OLD.latest_weekly_cents ELSE 0 END),
        open_properties = open_properties - (CASE WHEN EXISTS (SELECT 1 FROM tenancy_arrears_watch o WHERE
            o.owner_id = OLD.owner_id AND o.end_date IS NULL AND o.property_id = OLD.property_id) THEN 0 ELSE 1 END)
    WHERE owner_id = OLD.owner_id;
END;

-- One that changes (an end date set or cleared, a rent change, another property or owner): its old
-- figures out and its new ones in; its property comes or goes only when it is the first or the
-- last open-ended row of that property (a row that stays open-ended on the same property moves no
-- property count).
CREATE TRIGGER IF NOT EXISTS owner_console_counts_watch_update
AFTER UPDATE OF owner_id, property_id, end_date, rent_positive, latest_weekly_cents ON tenancy_arrears_watch
WHEN (OLD.owner_id IS NOT NEW.owner_id OR OLD.property_id IS NOT NEW.property_id OR OLD.end_date IS NOT NEW.end_date
        OR OLD.rent_positive IS NOT NEW.rent_positive OR OLD.latest_weekly_cents IS NOT NEW.latest_weekly_cents)
    AND ((OLD.end_date IS NULL AND OLD.property_id IS NOT NULL) OR (NEW.end_date IS NULL AND NEW.property_id IS NOT NULL))
BEGIN
    UPDATE owner_console_counts SET open_tenancies = open_tenancies - 1,
        open_with_rent = open_with_rent - (CASE WHEN OLD.rent_positive THEN 1 ELSE 0 END),
        open_weekly_cents = open_weekly_cents - (CASE WHEN OLD.rent_positive THEN OLD.latest_weekly_cents ELSE 0 END),
        open_properties = open_properties - (CASE WHEN EXISTS (SELECT 1 FROM tenancy_arrears_watch o WHERE
            o.owner_id = OLD.owner_id AND o.end_date IS NULL AND o.property_id = OLD.property_id) THEN 0 ELSE 1 END)
    WHERE owner_id = OLD.owner_id AND OLD.end_date IS NULL AND OLD.property_id IS NOT NULL;
    INSERT INTO owner_console_counts (owner_id, open_tenancies, open_with_rent, open_weekly_cents, open_properties)
    SELECT NEW.owner_id, 1, CASE WHEN NEW.rent_positive THEN 1 ELSE 0 END,
        CASE WHEN NEW.rent_positive THEN NEW.latest_weekly_cents ELSE 0 END,
        CASE WHEN (OLD.end_date IS NULL AND OLD.owner_id IS NEW.owner_id AND OLD.property_id IS NEW.property_id)
            OR EXISTS (SELECT 1 FROM tenancy_arrears_watch o WHERE o.owner_id = NEW.owner_id AND o.end_date IS NULL
                AND o.property_id = NEW.property_id AND o.tenancy_id <> NEW.tenancy_id) THEN 0 ELSE 1 END
    WHERE NEW.end_date IS NULL AND NEW.property_id IS NOT NULL
    ON CONFLICT (owner_id) DO UPDATE SET open_tenancies = open_tenancies + excluded.open_tenancies,
        open_with_rent = open_with_rent + excluded.open_with_rent, open_weekly_cents = open_weekly_cents + excluded.open_weekly_cents,
        open_properties = open_properties + excluded.open_properties;
END;
