-- Two sums of the kept matched income per property and month (property_month_income), kept from
-- its changes so that the home page reads a row per month and a row per property instead of every
-- property's every month of its window (6,400 rows on a 500-property portfolio):
--   owner_month_income: per owner and month, the sum of the owner's property month rows;
--   property_year_income: per property, owner and month ("end_month"), the sum of the property's
--   month rows of the twelve months that end with it (end_month and the eleven before it).
-- Each holds the amount and the payment count; a row whose count and amount reach 0 goes.
--
-- The owner's month row takes every payment of that month, and a transaction may write thousands
-- of them (the matching that follows a bank import): moved row by row, each move would leave a
-- version of the row that the transaction itself cannot reclaim, and each later move would walk
-- them all. So a change of a property month row only notes its difference (the row that goes
-- taken away, the row that comes added) in property_month_income_changes, and at commit the
-- transaction's notes are summed and each owner month and property twelve months it touched is
-- moved once (the rows are held only while the transaction commits). The notes are never seen by
-- another transaction.
--
-- Nothing came to read owner_month_income: the home page and the reports read
-- owner_month_income_own (migration 603), which leaves out the months of properties the owner no
-- longer holds. Migration 1080 drops it.
-- The registry of kept figures (src/kept/kept.cpp) and ARCHITECTURE.md ("Kept figures") list
-- every kept figure, what feeds it and who reads it.

CREATE TABLE IF NOT EXISTS owner_month_income (
    owner_id     UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, income_month)
);

CREATE TABLE IF NOT EXISTS property_year_income (
    property_id  UUID NOT NULL,
    owner_id     UUID NOT NULL,
    end_month    TEXT NOT NULL,
    income_cents BIGINT NOT NULL DEFAULT 0,
    income_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (property_id, owner_id, end_month)
);
-- The owner's properties' twelve months to one month, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_property_year_income_owner_end ON property_year_income
    (owner_id, end_month, property_id, income_cents);

ALTER TABLE owner_month_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_month_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_month_income_owner ON owner_month_income;

CREATE POLICY owner_month_income_owner ON owner_month_income
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_month_income_admin ON owner_month_income;

CREATE POLICY owner_month_income_admin ON owner_month_income
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE property_year_income ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_year_income FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_year_income_owner ON property_year_income;

CREATE POLICY property_year_income_owner ON property_year_income
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS property_year_income_admin ON property_year_income;

CREATE POLICY property_year_income_admin ON property_year_income
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The differences a transaction made to property month rows, until it commits: no other
-- transaction ever sees a row of it. Unlogged: a note outlives no transaction.
CREATE UNLOGGED TABLE IF NOT EXISTS property_month_income_changes (
    xact         BIGINT NOT NULL,
    for_owner_id UUID NOT NULL,
    property_id  UUID NOT NULL,
    income_month TEXT NOT NULL,
    income_cents BIGINT NOT NULL,
    income_count BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_property_month_income_changes_xact ON property_month_income_changes (xact);

-- Notes one change; the transaction's notes are then to be applied (tb.income_notes_applied is
-- the transaction that applied its notes last).
CREATE OR REPLACE FUNCTION property_month_income_note() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tb.income_notes_applied', '', true);
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        INSERT INTO property_month_income_changes (xact, for_owner_id, property_id, income_month, income_cents, income_count)
        VALUES (txid_current(), OLD.owner_id, OLD.property_id, OLD.income_month, -OLD.income_cents, -OLD.income_count);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO property_month_income_changes (xact, for_owner_id, property_id, income_month, income_cents, income_count)
        VALUES (txid_current(), NEW.owner_id, NEW.property_id, NEW.income_month, NEW.income_cents, NEW.income_count);
    END IF;
    RETURN NULL;
END
$$;

-- Runs at commit once per note; the first run moves the sums by all of the transaction's notes and
-- removes them, and marks the transaction's notes applied (by a setting of the transaction: the
-- removed notes stay in the index until the transaction ends, so a look for more would walk them
-- all at each of the other runs); the others see the mark and stop. A sum that grows is added (its row written when missing); one
-- that shrinks moves an existing row only (the account purge removes the sums with the month rows,
-- and what those removals took away then finds no row). The sums are written past the owner
-- policies (a transaction's own notes, whichever owner's scope wrote them), and the setting is put
-- back.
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
BEGIN
    IF current_setting('tb.income_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.income_notes_applied', x::text, true);
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH taken AS (
        DELETE FROM property_month_income_changes c WHERE c.xact = x
        RETURNING c.for_owner_id AS owner_id, c.property_id, c.income_month, c.income_cents, c.income_count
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
    )
    SELECT (SELECT array_agg(m.owner_id) FROM m_take m WHERE m.income_count <= 0 AND m.income_cents = 0),
           (SELECT array_agg(m.income_month) FROM m_take m WHERE m.income_count <= 0 AND m.income_cents = 0),
           (SELECT array_agg(y.property_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.owner_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.end_month) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0)
    INTO mOwners, mMonths, yProperties, yOwners, yMonths;
    IF mOwners IS NOT NULL THEN
        DELETE FROM owner_month_income o USING unnest(mOwners, mMonths) AS u(oid, mon)
        WHERE o.owner_id = u.oid AND o.income_month = u.mon AND o.income_count <= 0 AND o.income_cents = 0;
    END IF;
    IF yProperties IS NOT NULL THEN
        DELETE FROM property_year_income y USING unnest(yProperties, yOwners, yMonths) AS u(pid, oid, mon)
        WHERE y.property_id = u.pid AND y.owner_id = u.oid AND y.end_month = u.mon AND y.income_count <= 0
        AND y.income_cents = 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS property_month_income_sums ON property_month_income;

CREATE TRIGGER property_month_income_sums
AFTER INSERT OR DELETE OR UPDATE OF property_id, owner_id, income_month, income_cents, income_count ON property_month_income
FOR EACH ROW EXECUTE FUNCTION property_month_income_note();

DROP TRIGGER IF EXISTS property_month_income_changes_apply ON property_month_income_changes;

CREATE CONSTRAINT TRIGGER property_month_income_changes_apply
AFTER INSERT ON property_month_income_changes DEFERRABLE INITIALLY DEFERRED
FOR EACH ROW EXECUTE FUNCTION property_month_income_apply();

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_month_income (owner_id, income_month, income_cents, income_count)
SELECT pm.owner_id, pm.income_month, SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint FROM property_month_income pm
    GROUP BY pm.owner_id, pm.income_month
ON CONFLICT (owner_id, income_month) DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;

INSERT INTO property_year_income (property_id, owner_id, end_month, income_cents, income_count)
SELECT pm.property_id, pm.owner_id, to_char(to_date(pm.income_month || '-01', 'YYYY-MM-DD') + make_interval(months => k), 'YYYY-MM'),
    SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint
    FROM property_month_income pm CROSS JOIN generate_series(0, 11) k
    GROUP BY 1, 2, 3
ON CONFLICT (property_id, owner_id, end_month) DO UPDATE SET income_cents = EXCLUDED.income_cents, income_count = EXCLUDED.income_count;

SELECT set_config('app.is_admin', 'false', true);
