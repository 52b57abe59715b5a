-- The owner's matched income per month of the properties the owner holds now: the sum of the kept
-- property month rows (property_month_income) whose flag says their property is the owner's
-- (own), with the number of those rows. The home page's twelve-month chart and every period's
-- total income (money::periodIncome: the reports, the accounting summary) read a row per month
-- here instead of a row per property and month (24,000 rows a year on a 2,000-property portfolio).
-- owner_month_income (migration 572) cannot serve them: it keeps counting the months of a property
-- after it was transferred or removed.
--
-- Kept as the sums of migration 572 are: each change of a month row notes what it took away and
-- what it added, now with the flag of each (a change of the flag alone is a change too: it moves
-- these sums, and leaves those of 572, whose notes then cancel out), and at commit the
-- transaction's notes move each owner month once. A row with no month rows left goes.

CREATE TABLE IF NOT EXISTS owner_month_income_own (
    owner_id     UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    income_rows  BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, income_month)
);

ALTER TABLE owner_month_income_own ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_month_income_own FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_month_income_own_owner ON owner_month_income_own;

CREATE POLICY owner_month_income_own_owner ON owner_month_income_own
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_month_income_own_admin ON owner_month_income_own;

CREATE POLICY owner_month_income_own_admin ON owner_month_income_own
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- Each note's flag (of the row it takes away or adds) and its row: -1 taken away, 1 added.
ALTER TABLE property_month_income_changes ADD COLUMN IF NOT EXISTS own BOOLEAN NOT NULL DEFAULT true;

ALTER TABLE property_month_income_changes ADD COLUMN IF NOT EXISTS income_rows BIGINT NOT NULL DEFAULT 0;

CREATE OR REPLACE FUNCTION property_month_income_note() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tb.income_notes_applied', '', true);
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        INSERT INTO property_month_income_changes
            (xact, for_owner_id, property_id, income_month, income_cents, income_count, own, income_rows)
        VALUES (txid_current(), OLD.owner_id, OLD.property_id, OLD.income_month, -OLD.income_cents, -OLD.income_count,
            OLD.own, -1);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO property_month_income_changes
            (xact, for_owner_id, property_id, income_month, income_cents, income_count, own, income_rows)
        VALUES (txid_current(), NEW.owner_id, NEW.property_id, NEW.income_month, NEW.income_cents, NEW.income_count,
            NEW.own, 1);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS property_month_income_sums ON property_month_income;

CREATE TRIGGER property_month_income_sums
AFTER INSERT OR DELETE OR UPDATE OF property_id, owner_id, income_month, income_cents, income_count, own
ON property_month_income
FOR EACH ROW EXECUTE FUNCTION property_month_income_note();

-- As in migration 572, with the owner's sums of own rows (os) beside the other two: a sum that
-- gains rows, or money with none lost, is added (its row written when missing); one that loses
-- them moves an existing row only (the account purge removes the sums with the month rows).
CREATE OR REPLACE FUNCTION property_month_income_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    x BIGINT := txid_current();
    admin TEXT;
    mOwners UUID[];
    mMonths TEXT[];
    yProperties UUID[];
    yOwners UUID[];
    yMonths TEXT[];
    oOwners UUID[];
    oMonths TEXT[];
BEGIN
    IF current_setting('tb.income_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.income_notes_applied', x::text, true);
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH taken AS (
        DELETE FROM property_month_income_changes c WHERE c.xact = x
        RETURNING c.for_owner_id AS owner_id, c.property_id, c.income_month, c.income_cents, c.income_count, c.own,
            c.income_rows
    ), ms AS (
        SELECT t.owner_id, t.income_month, SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n
        FROM taken t GROUP BY t.owner_id, t.income_month
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0
    ), ys AS (
        SELECT t.property_id, t.owner_id,
            to_char(to_date(t.income_month || '-01', 'YYYY-MM-DD') + make_interval(months => k), 'YYYY-MM') AS end_month,
            SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n
        FROM taken t CROSS JOIN generate_series(0, 11) k GROUP BY 1, 2, 3
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0
    ), os AS (
        SELECT t.owner_id, t.income_month, SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n,
            SUM(t.income_rows)::bigint AS r
        FROM taken t WHERE t.own GROUP BY t.owner_id, t.income_month
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0 OR SUM(t.income_rows) <> 0
    ), m_add AS (
        INSERT INTO owner_month_income AS o (owner_id, income_month, income_cents, income_count)
        SELECT s.owner_id, s.income_month, s.cents, s.n FROM ms s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.owner_id, s.income_month
        ON CONFLICT (owner_id, income_month) DO UPDATE
        SET income_cents = o.income_cents + EXCLUDED.income_cents, income_count = o.income_count + EXCLUDED.income_count
        RETURNING 1
    ), m_take AS (
        UPDATE owner_month_income o SET income_cents = o.income_cents + s.cents, income_count = o.income_count + s.n
        FROM ms s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND o.owner_id = s.owner_id
        AND o.income_month = s.income_month
        RETURNING o.owner_id, o.income_month, o.income_cents, o.income_count
    ), y_add AS (
        INSERT INTO property_year_income AS y (property_id, owner_id, end_month, income_cents, income_count)
        SELECT s.property_id, s.owner_id, s.end_month, s.cents, s.n FROM ys s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.property_id, s.owner_id, s.end_month
        ON CONFLICT (property_id, owner_id, end_month) DO UPDATE
        SET income_cents = y.income_cents + EXCLUDED.income_cents, income_count = y.income_count + EXCLUDED.income_count
        RETURNING 1
    ), y_take AS (
        UPDATE property_year_income y SET income_cents = y.income_cents + s.cents, income_count = y.income_count + s.n
        FROM ys s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND y.property_id = s.property_id
        AND y.owner_id = s.owner_id AND y.end_month = s.end_month
        RETURNING y.property_id, y.owner_id, y.end_month, y.income_cents, y.income_count
    ), o_add AS (
        INSERT INTO owner_month_income_own AS o (owner_id, income_month, income_cents, income_count, income_rows)
        SELECT s.owner_id, s.income_month, s.cents, s.n, s.r FROM os s
        WHERE s.r > 0 OR (s.r = 0 AND (s.n > 0 OR (s.n = 0 AND s.cents > 0)))
        ORDER BY s.owner_id, s.income_month
        ON CONFLICT (owner_id, income_month) DO UPDATE
        SET income_cents = o.income_cents + EXCLUDED.income_cents, income_count = o.income_count + EXCLUDED.income_count,
            income_rows = o.income_rows + EXCLUDED.income_rows
        RETURNING 1
    ), o_take AS (
        UPDATE owner_month_income_own o SET income_cents = o.income_cents + s.cents, income_count = o.income_count + s.n,
            income_rows = o.income_rows + s.r
        FROM os s WHERE NOT (s.r > 0 OR (s.r = 0 AND (s.n > 0 OR (s.n = 0 AND s.cents > 0))))
        AND o.owner_id = s.owner_id AND o.income_month = s.income_month
        RETURNING o.owner_id, o.income_month, o.income_rows
    )
    SELECT (SELECT array_agg(m.owner_id) FROM m_take m WHERE m.income_count <= 0 AND m.income_cents = 0),
           (SELECT array_agg(m.income_month) FROM m_take m WHERE m.income_count <= 0 AND m.income_cents = 0),
           (SELECT array_agg(y.property_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.owner_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.end_month) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(o.owner_id) FROM o_take o WHERE o.income_rows <= 0),
           (SELECT array_agg(o.income_month) FROM o_take o WHERE o.income_rows <= 0)
    INTO mOwners, mMonths, yProperties, yOwners, yMonths, oOwners, oMonths;
    IF mOwners IS NOT NULL THEN
        DELETE FROM owner_month_income o USING unnest(mOwners, mMonths) AS u(oid, mon)
        WHERE o.owner_id = u.oid AND o.income_month = u.mon AND o.income_count <= 0 AND o.income_cents = 0;
    END IF;
    IF yProperties IS NOT NULL THEN
        DELETE FROM property_year_income y USING unnest(yProperties, yOwners, yMonths) AS u(pid, oid, mon)
        WHERE y.property_id = u.pid AND y.owner_id = u.oid AND y.end_month = u.mon AND y.income_count <= 0
        AND y.income_cents = 0;
    END IF;
    IF oOwners IS NOT NULL THEN
        DELETE FROM owner_month_income_own o USING unnest(oOwners, oMonths) AS u(oid, mon)
        WHERE o.owner_id = u.oid AND o.income_month = u.mon AND o.income_rows <= 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_month_income_own (owner_id, income_month, income_cents, income_count, income_rows)
SELECT pm.owner_id, pm.income_month, SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint, COUNT(*)
    FROM property_month_income pm WHERE pm.own GROUP BY pm.owner_id, pm.income_month
ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents,
    income_count = EXCLUDED.income_count, income_rows = EXCLUDED.income_rows;

SELECT set_config('app.is_admin', 'false', true);
