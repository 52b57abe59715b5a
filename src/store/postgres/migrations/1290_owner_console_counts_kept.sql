-- What the property manager's console counts over the whole of an account, kept again: worked out
-- on read, each count was an index range of every managed property and every open-ended tenancy of
-- the account, so the console home and the overview grew with the portfolio. Kept per account: its
-- properties linked to a landlord contact or flagged managed (its own half of the manager's reach);
-- its open-ended tenancies (kept arrears rows with no end date and a property), how many of them
-- have a rent above 0 and their weekly rent; and the properties with at least one of them. What
-- depends on the day (which of them may owe, those with an end date still to come) is read by index
-- ranges beside it. An account without a row has none. Per-statement triggers: a statement moves
-- each account's row once, by the difference its rows made, and only when they made one.
CREATE TABLE IF NOT EXISTS owner_console_counts (
    owner_id           UUID NOT NULL PRIMARY KEY,
    managed_properties BIGINT NOT NULL DEFAULT 0,
    open_tenancies     BIGINT NOT NULL DEFAULT 0,
    open_with_rent     BIGINT NOT NULL DEFAULT 0,
    open_weekly_cents  BIGINT NOT NULL DEFAULT 0,
    open_properties    BIGINT NOT NULL DEFAULT 0
);

ALTER TABLE owner_console_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_console_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_console_counts_owner ON owner_console_counts;

CREATE POLICY owner_console_counts_owner ON owner_console_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_console_counts_admin ON owner_console_counts;

CREATE POLICY owner_console_counts_admin ON owner_console_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The managed properties a statement's rows added (+1) or took away (-1), per owner.
CREATE OR REPLACE FUNCTION owner_console_counts_move_managed(ows UUID[], n INT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_console_counts AS k (owner_id, managed_properties)
    SELECT g.ow, SUM(g.n)::bigint FROM unnest(ows, n) AS g(ow, n) WHERE g.ow IS NOT NULL
    GROUP BY g.ow HAVING SUM(g.n) <> 0 ORDER BY g.ow
    ON CONFLICT (owner_id) DO UPDATE SET managed_properties = k.managed_properties + EXCLUDED.managed_properties;
END
$$;

CREATE OR REPLACE FUNCTION owner_console_counts_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    n INT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(1) INTO ows, n FROM added a
        WHERE a.landlord_contact_id IS NOT NULL OR a.is_pm_managed;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(b.owner_id), array_agg(-1) INTO ows, n FROM removed b
        WHERE b.landlord_contact_id IS NOT NULL OR b.is_pm_managed;
    ELSE
        SELECT array_agg(c.owner_id), array_agg(c.n) INTO ows, n FROM (
            SELECT a.owner_id, 1 AS n FROM added a WHERE a.landlord_contact_id IS NOT NULL OR a.is_pm_managed
            UNION ALL
            SELECT b.owner_id, -1 FROM removed b WHERE b.landlord_contact_id IS NOT NULL OR b.is_pm_managed) c;
    END IF;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_console_counts_move_managed(ows, n);
    RETURN NULL;
END
$$;

-- The open-ended kept arrears rows a statement added (+1, with its rent) or took away (-1), per
-- owner and property. The owners' rows are locked first, and the properties' rows counted by a
-- later statement, so that two transactions changing one owner's rows at once take turns and the
-- second counts what the first committed: a property's count moves only when it goes from none
-- open-ended to some, or back.
CREATE OR REPLACE FUNCTION owner_console_counts_move_open(ows UUID[], prs UUID[], n INT[], pos INT[], weekly BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1 FROM owner_console_counts k WHERE k.owner_id = ANY(ows) ORDER BY k.owner_id FOR UPDATE;
    INSERT INTO owner_console_counts AS k (owner_id, open_tenancies, open_with_rent, open_weekly_cents)
    SELECT g.ow, SUM(g.n)::bigint, SUM(g.n * g.pos)::bigint, SUM(g.n * g.weekly)::bigint
    FROM unnest(ows, n, pos, weekly) AS g(ow, n, pos, weekly)
    GROUP BY g.ow ORDER BY g.ow
    ON CONFLICT (owner_id) DO UPDATE SET open_tenancies = k.open_tenancies + EXCLUDED.open_tenancies,
        open_with_rent = k.open_with_rent + EXCLUDED.open_with_rent,
        open_weekly_cents = k.open_weekly_cents + EXCLUDED.open_weekly_cents;
    UPDATE owner_console_counts k SET open_properties = k.open_properties + s.delta
    FROM (SELECT st.ow, SUM((CASE WHEN st.now_open > 0 THEN 1 ELSE 0 END) - (CASE WHEN st.now_open - st.d > 0 THEN 1 ELSE 0 END)) AS delta
          FROM (SELECT ch.ow, ch.d, (SELECT COUNT(*) FROM tenancy_arrears_watch o WHERE o.owner_id = ch.ow AND o.end_date IS NULL
                    AND o.property_id = ch.pr) AS now_open
                FROM (SELECT g.ow, g.pr, SUM(g.n) AS d FROM unnest(ows, prs, n) AS g(ow, pr, n) GROUP BY g.ow, g.pr) ch) st
          GROUP BY st.ow) s
    WHERE k.owner_id = s.ow AND s.delta <> 0;
END
$$;

-- A row counts while it has no end date and names a property; an update that changes none of the
-- figures of a row (most do: a payment moves only its settled-until bound) moves nothing.
CREATE OR REPLACE FUNCTION owner_console_counts_on_watch() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    ows UUID[];
    prs UUID[];
    n INT[];
    pos INT[];
    weekly BIGINT[];
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT array_agg(b.owner_id), array_agg(b.property_id), array_agg(-1), array_agg(CASE WHEN b.rent_positive THEN 1 ELSE 0 END),
            array_agg(CASE WHEN b.rent_positive THEN b.latest_weekly_cents ELSE 0 END)
        INTO ows, prs, n, pos, weekly FROM removed b WHERE b.end_date IS NULL AND b.property_id IS NOT NULL;
    ELSIF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(a.property_id), array_agg(1), array_agg(CASE WHEN a.rent_positive THEN 1 ELSE 0 END),
            array_agg(CASE WHEN a.rent_positive THEN a.latest_weekly_cents ELSE 0 END)
        INTO ows, prs, n, pos, weekly FROM added a WHERE a.end_date IS NULL AND a.property_id IS NOT NULL;
    ELSE
        SELECT array_agg(c.owner_id), array_agg(c.property_id), array_agg(c.n), array_agg(c.pos), array_agg(c.weekly)
        INTO ows, prs, n, pos, weekly FROM (
            SELECT a.owner_id, a.property_id, 1 AS n, CASE WHEN a.rent_positive THEN 1 ELSE 0 END AS pos,
                CASE WHEN a.rent_positive THEN a.latest_weekly_cents ELSE 0 END AS weekly
            FROM added a WHERE a.end_date IS NULL AND a.property_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM removed b
                WHERE b.tenancy_id = a.tenancy_id AND b.owner_id = a.owner_id AND b.property_id = a.property_id AND b.end_date IS NULL
                AND b.rent_positive = a.rent_positive AND b.latest_weekly_cents = a.latest_weekly_cents)
            UNION ALL
            SELECT b.owner_id, b.property_id, -1, CASE WHEN b.rent_positive THEN 1 ELSE 0 END,
                CASE WHEN b.rent_positive THEN b.latest_weekly_cents ELSE 0 END
            FROM removed b WHERE b.end_date IS NULL AND b.property_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM added a
                WHERE a.tenancy_id = b.tenancy_id AND a.owner_id = b.owner_id AND a.property_id = b.property_id AND a.end_date IS NULL
                AND a.rent_positive = b.rent_positive AND a.latest_weekly_cents = b.latest_weekly_cents)) c;
    END IF;
    IF ows IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM owner_console_counts_move_open(ows, prs, n, pos, weekly);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_console_counts (owner_id, managed_properties, open_tenancies, open_with_rent, open_weekly_cents, open_properties)
SELECT c.owner_id, SUM(c.m)::bigint, SUM(c.n)::bigint, SUM(c.r)::bigint, SUM(c.w)::bigint, SUM(c.p)::bigint FROM (
    SELECT p.owner_id, COUNT(*) AS m, 0 AS n, 0 AS r, 0 AS w, 0 AS p FROM properties p
    WHERE p.owner_id IS NOT NULL AND (p.landlord_contact_id IS NOT NULL OR p.is_pm_managed) GROUP BY p.owner_id
    UNION ALL
    SELECT w.owner_id, 0, COUNT(*), SUM(CASE WHEN w.rent_positive THEN 1 ELSE 0 END),
        SUM(CASE WHEN w.rent_positive THEN w.latest_weekly_cents ELSE 0 END), COUNT(DISTINCT w.property_id)
    FROM tenancy_arrears_watch w WHERE w.end_date IS NULL AND w.property_id IS NOT NULL GROUP BY w.owner_id) c
GROUP BY c.owner_id
ON CONFLICT (owner_id) DO UPDATE SET managed_properties = EXCLUDED.managed_properties, open_tenancies = EXCLUDED.open_tenancies,
    open_with_rent = EXCLUDED.open_with_rent, open_weekly_cents = EXCLUDED.open_weekly_cents, open_properties = EXCLUDED.open_properties;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS owner_console_counts_property_insert ON properties;
CREATE TRIGGER owner_console_counts_property_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_property();
DROP TRIGGER IF EXISTS owner_console_counts_property_delete ON properties;
CREATE TRIGGER owner_console_counts_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_property();
DROP TRIGGER IF EXISTS owner_console_counts_property_update ON properties;
CREATE TRIGGER owner_console_counts_property_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_property();

-- A kept arrears row comes as its tenancy and owner alone (tenancy_arrears_watch_refresh locks it
-- so, then works it out by an update): it is counted by the update that gives it its property,
-- and one that comes whole as it comes.
DROP TRIGGER IF EXISTS owner_console_counts_watch_insert ON tenancy_arrears_watch;
CREATE TRIGGER owner_console_counts_watch_insert AFTER INSERT ON tenancy_arrears_watch
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_watch();
DROP TRIGGER IF EXISTS owner_console_counts_watch_delete ON tenancy_arrears_watch;
CREATE TRIGGER owner_console_counts_watch_delete AFTER DELETE ON tenancy_arrears_watch
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_watch();
DROP TRIGGER IF EXISTS owner_console_counts_watch_update ON tenancy_arrears_watch;
CREATE TRIGGER owner_console_counts_watch_update AFTER UPDATE ON tenancy_arrears_watch
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION owner_console_counts_on_watch();
