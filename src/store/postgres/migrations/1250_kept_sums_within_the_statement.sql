-- Three families of kept figures were brought up to date only at commit here: a change noted its
-- difference in a table of notes (property_month_income_changes, owner_month_expenses_changes,
-- owner_month_category_expenses_changes) and a deferred constraint trigger summed the transaction's
-- notes when it committed. Inside the writing transaction these figures then showed the figures as
-- they stood before its writes, while SQLite's row triggers show them at once. They are now moved
-- at the end of the statement that changed what they are kept from, as every other kept figure is:
-- each statement trigger sums the statement's own changed rows (its transition tables) by key and
-- moves each kept row it touched once, so a statement of thousands of rows (an import slice, a
-- matching pass's grouped writes) moves each row once, and its cost follows the rows the statement
-- changed, not the portfolio.
--   property_month_income -> property_year_income (and owner_year_income by its own triggers) and
--   owner_month_income_own;
--   expenses, transactions, properties -> owner_month_expenses and property_month_expenses;
--   expenses, transactions, properties -> owner_month_category_expenses.
-- A sum that grows is added (its row written when missing); one that shrinks moves an existing row
-- only (the account purge removes the sums with what they are kept from, and what those removals
-- take away then finds no row); a row whose figures reach 0 goes. The sums are written past the
-- owner policies (a property handed to another account moves two owners' rows), in key order, and
-- the scope's setting is put back. The notes, their constraint triggers and the functions that
-- wrote and applied them go. See src/kept/ for the kept figures and how each is kept.

DROP TRIGGER IF EXISTS property_month_income_changes_apply ON property_month_income_changes;
DROP TRIGGER IF EXISTS owner_month_expenses_changes_apply ON owner_month_expenses_changes;
DROP TRIGGER IF EXISTS owner_month_category_expenses_changes_apply ON owner_month_category_expenses_changes;
DROP TRIGGER IF EXISTS property_month_income_sums ON property_month_income;
DROP TABLE IF EXISTS property_month_income_changes;
DROP TABLE IF EXISTS owner_month_expenses_changes;
DROP TABLE IF EXISTS owner_month_category_expenses_changes;
DROP FUNCTION IF EXISTS property_month_income_note();
DROP FUNCTION IF EXISTS property_month_income_apply();
DROP FUNCTION IF EXISTS owner_month_expenses_apply();
DROP FUNCTION IF EXISTS owner_month_category_expenses_apply();

-- ---- matched income: property_month_income -> property_year_income, owner_month_income_own ----

-- Moves the sums by the changes of month rows given, one element each: the row's owner, property,
-- month, amount, count and flag own, and +1 for a row that came (its figures as they are) or -1 for
-- one that went (its figures taken away). Each property's twelve-month rows (the month and the
-- eleven after it) take every change; the owner's month of own rows takes those flagged own.
CREATE OR REPLACE FUNCTION property_month_income_move(dOwners UUID[], dProperties UUID[], dMonths TEXT[],
    dCents BIGINT[], dCounts BIGINT[], dOwn BOOLEAN[], dRows BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    yProperties UUID[];
    yOwners UUID[];
    yMonths TEXT[];
    oOwners UUID[];
    oMonths TEXT[];
BEGIN
    IF dOwners IS NULL THEN
        RETURN;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH d AS (
        SELECT * FROM unnest(dOwners, dProperties, dMonths, dCents, dCounts, dOwn, dRows)
            AS t(owner_id, property_id, income_month, income_cents, income_count, own, income_rows)
    ), ys AS (
        SELECT t.property_id, t.owner_id,
            to_char(to_date(t.income_month || '-01', 'YYYY-MM-DD') + make_interval(months => k), 'YYYY-MM') AS end_month,
            SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n
        FROM d t CROSS JOIN generate_series(0, 11) k GROUP BY 1, 2, 3
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0
    ), os AS (
        SELECT t.owner_id, t.income_month, SUM(t.income_cents)::bigint AS cents, SUM(t.income_count)::bigint AS n,
            SUM(t.income_rows)::bigint AS r
        FROM d t WHERE t.own GROUP BY t.owner_id, t.income_month
        HAVING SUM(t.income_cents) <> 0 OR SUM(t.income_count) <> 0 OR SUM(t.income_rows) <> 0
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
    SELECT (SELECT array_agg(y.property_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.owner_id) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(y.end_month) FROM y_take y WHERE y.income_count <= 0 AND y.income_cents = 0),
           (SELECT array_agg(o.owner_id) FROM o_take o WHERE o.income_rows <= 0),
           (SELECT array_agg(o.income_month) FROM o_take o WHERE o.income_rows <= 0)
    INTO yProperties, yOwners, yMonths, oOwners, oMonths;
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
END
$$;

-- A statement's changed month rows: the rows it added (added) and those it took away (removed; an
-- update has both, and a row it left as it was cancels out).
CREATE OR REPLACE FUNCTION property_month_income_sums() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
    dOwn BOOLEAN[];
    dRows BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.owner_id), array_agg(a.property_id), array_agg(a.income_month), array_agg(a.income_cents::bigint),
            array_agg(a.income_count::bigint), array_agg(a.own), array_agg(1::bigint)
        INTO dOwners, dProperties, dMonths, dCents, dCounts, dOwn, dRows FROM added a;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.owner_id), array_agg(r.property_id), array_agg(r.income_month), array_agg(-r.income_cents::bigint),
            array_agg(-r.income_count::bigint), array_agg(r.own), array_agg(-1::bigint)
        INTO dOwners, dProperties, dMonths, dCents, dCounts, dOwn, dRows FROM removed r;
    ELSE
        SELECT array_agg(x.owner_id), array_agg(x.property_id), array_agg(x.income_month), array_agg(x.cents),
            array_agg(x.n), array_agg(x.own), array_agg(x.r)
        INTO dOwners, dProperties, dMonths, dCents, dCounts, dOwn, dRows FROM (
            SELECT a.owner_id, a.property_id, a.income_month, a.income_cents::bigint AS cents, a.income_count::bigint AS n,
                a.own, 1::bigint AS r FROM added a
            UNION ALL
            SELECT r.owner_id, r.property_id, r.income_month, -r.income_cents::bigint, -r.income_count::bigint, r.own,
                -1::bigint FROM removed r) x;
    END IF;
    PERFORM property_month_income_move(dOwners, dProperties, dMonths, dCents, dCounts, dOwn, dRows);
    RETURN NULL;
END
$$;

CREATE TRIGGER property_month_income_sums_insert AFTER INSERT ON property_month_income
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION property_month_income_sums();
CREATE TRIGGER property_month_income_sums_update AFTER UPDATE ON property_month_income
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION property_month_income_sums();
CREATE TRIGGER property_month_income_sums_delete AFTER DELETE ON property_month_income
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION property_month_income_sums();

-- ---- expenses: owner_month_expenses and property_month_expenses ----

-- Moves the owner's months (summed by owner and month) and the property's months (by owner,
-- property and month) by the differences given: one element each of an owner, property, month,
-- amount and number of lines.
CREATE OR REPLACE FUNCTION owner_month_expenses_move(dOwners UUID[], dProperties UUID[], dMonths TEXT[],
    dCents BIGINT[], dCounts BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    mOwners UUID[];
    mMonths TEXT[];
    pOwners UUID[];
    pProperties UUID[];
    pMonths TEXT[];
BEGIN
    IF dOwners IS NULL THEN
        RETURN;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    -- The owner's months.
    WITH ms AS (
        SELECT t.owner_id, t.expense_month, SUM(t.cents)::bigint AS cents, SUM(t.n)::bigint AS n
        FROM unnest(dOwners, dProperties, dMonths, dCents, dCounts) AS t(owner_id, property_id, expense_month, cents, n)
        GROUP BY t.owner_id, t.expense_month
        HAVING SUM(t.cents) <> 0 OR SUM(t.n) <> 0
    ), m_add AS (
        INSERT INTO owner_month_expenses AS o (owner_id, expense_month, expense_cents, expense_count)
        SELECT s.owner_id, s.expense_month, s.cents, s.n FROM ms s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.owner_id, s.expense_month
        ON CONFLICT (owner_id, expense_month) DO UPDATE
        SET expense_cents = o.expense_cents + EXCLUDED.expense_cents, expense_count = o.expense_count + EXCLUDED.expense_count
        RETURNING o.owner_id, o.expense_month, o.expense_cents, o.expense_count
    ), m_take AS (
        UPDATE owner_month_expenses o SET expense_cents = o.expense_cents + s.cents, expense_count = o.expense_count + s.n
        FROM ms s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND o.owner_id = s.owner_id
        AND o.expense_month = s.expense_month
        RETURNING o.owner_id, o.expense_month, o.expense_cents, o.expense_count
    ), gone AS (
        SELECT m.owner_id, m.expense_month FROM m_take m WHERE m.expense_count <= 0 AND m.expense_cents = 0
        UNION ALL
        SELECT m.owner_id, m.expense_month FROM m_add m WHERE m.expense_count <= 0 AND m.expense_cents = 0
    )
    SELECT array_agg(g.owner_id), array_agg(g.expense_month) FROM gone g INTO mOwners, mMonths;
    IF mOwners IS NOT NULL THEN
        DELETE FROM owner_month_expenses o USING unnest(mOwners, mMonths) AS u(oid, mon)
        WHERE o.owner_id = u.oid AND o.expense_month = u.mon AND o.expense_count <= 0 AND o.expense_cents = 0;
    END IF;
    -- The property's months.
    WITH ps AS (
        SELECT t.owner_id, t.property_id, t.expense_month, SUM(t.cents)::bigint AS cents, SUM(t.n)::bigint AS n
        FROM unnest(dOwners, dProperties, dMonths, dCents, dCounts) AS t(owner_id, property_id, expense_month, cents, n)
        WHERE t.property_id IS NOT NULL
        GROUP BY t.owner_id, t.property_id, t.expense_month
        HAVING SUM(t.cents) <> 0 OR SUM(t.n) <> 0
    ), p_add AS (
        INSERT INTO property_month_expenses AS o (owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT s.owner_id, s.property_id, s.expense_month, s.cents, s.n FROM ps s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.owner_id, s.property_id, s.expense_month
        ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE
        SET expense_cents = o.expense_cents + EXCLUDED.expense_cents, expense_count = o.expense_count + EXCLUDED.expense_count
        RETURNING o.owner_id, o.property_id, o.expense_month, o.expense_cents, o.expense_count
    ), p_take AS (
        UPDATE property_month_expenses o SET expense_cents = o.expense_cents + s.cents, expense_count = o.expense_count + s.n
        FROM ps s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND o.owner_id = s.owner_id
        AND o.property_id = s.property_id AND o.expense_month = s.expense_month
        RETURNING o.owner_id, o.property_id, o.expense_month, o.expense_cents, o.expense_count
    ), gone AS (
        SELECT m.owner_id, m.property_id, m.expense_month FROM p_take m WHERE m.expense_count <= 0 AND m.expense_cents = 0
        UNION ALL
        SELECT m.owner_id, m.property_id, m.expense_month FROM p_add m WHERE m.expense_count <= 0 AND m.expense_cents = 0
    )
    SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.expense_month) FROM gone g
    INTO pOwners, pProperties, pMonths;
    IF pOwners IS NOT NULL THEN
        DELETE FROM property_month_expenses o USING unnest(pOwners, pProperties, pMonths) AS u(oid, pid, mon)
        WHERE o.owner_id = u.oid AND o.property_id = u.pid AND o.expense_month = u.mon AND o.expense_count <= 0
        AND o.expense_cents = 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

-- The statement's changed hand-entered expenses: what the rows that went took away and the rows
-- that came added, per owner, property and month, where they differ. A line counts while its
-- property is one of its owner's.
CREATE OR REPLACE FUNCTION owner_month_expenses_on_entered() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT a.owner_id, a.property_id, left(a.expense_date::text, 7) AS month, SUM(a.amount_cents)::bigint AS cents,
                COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
            GROUP BY a.owner_id, a.property_id, left(a.expense_date::text, 7)) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT r.owner_id, r.property_id, left(r.expense_date::text, 7) AS month, -SUM(r.amount_cents)::bigint AS cents,
                -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id
            GROUP BY r.owner_id, r.property_id, left(r.expense_date::text, 7)) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT x.owner_id, x.property_id, x.month, SUM(x.cents)::bigint AS cents, SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, a.property_id, left(a.expense_date::text, 7) AS month, a.amount_cents AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
                UNION ALL
                SELECT b.owner_id, b.property_id, left(b.expense_date::text, 7), -b.amount_cents, -1
                FROM before_rows b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id) x
            GROUP BY x.owner_id, x.property_id, x.month HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM owner_month_expenses_move(dOwners, dProperties, dMonths, dCents, dCounts);
    RETURN NULL;
END
$$;

-- The same for the statement's changed bank lines: a line counts while it is booked as an
-- expense with a category, at the size of its amount.
CREATE OR REPLACE FUNCTION owner_month_expenses_on_bank() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT a.owner_id, a.expense_property_id AS property_id, left(a.txn_date::text, 7) AS month,
                SUM(ABS(a.amount_cents))::bigint AS cents, COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
            WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
            GROUP BY a.owner_id, a.expense_property_id, left(a.txn_date::text, 7)) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT r.owner_id, r.expense_property_id AS property_id, left(r.txn_date::text, 7) AS month,
                -SUM(ABS(r.amount_cents))::bigint AS cents, -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.expense_property_id AND p.owner_id = r.owner_id
            WHERE r.match_status = 'expense' AND COALESCE(r.expense_category, '') <> ''
            GROUP BY r.owner_id, r.expense_property_id, left(r.txn_date::text, 7)) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
            SELECT x.owner_id, x.property_id, x.month, SUM(x.cents)::bigint AS cents, SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, a.expense_property_id AS property_id, left(a.txn_date::text, 7) AS month,
                    ABS(a.amount_cents) AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
                WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
                UNION ALL
                SELECT b.owner_id, b.expense_property_id, left(b.txn_date::text, 7), -ABS(b.amount_cents), -1
                FROM before_rows b JOIN properties p ON p.id = b.expense_property_id AND p.owner_id = b.owner_id
                WHERE b.match_status = 'expense' AND COALESCE(b.expense_category, '') <> '') x
            GROUP BY x.owner_id, x.property_id, x.month HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM owner_month_expenses_move(dOwners, dProperties, dMonths, dCents, dCounts);
    RETURN NULL;
END
$$;

-- A property that changes owner (or id) or goes: its lines of the old owner leave that owner's
-- rows and, when it stays, its lines of the new owner join theirs. A property that goes is taken
-- away before it goes, while its hand-entered expenses are there (their cascade runs with the
-- delete and finds no property to count on). The lines are read past the owner policies (a
-- property moves between two owners' scopes), and the setting is put back.
CREATE OR REPLACE FUNCTION owner_month_expenses_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    SELECT array_agg(x.owner_id), array_agg(x.property_id), array_agg(x.month), array_agg(x.cents), array_agg(x.n)
    INTO dOwners, dProperties, dMonths, dCents, dCounts FROM (
        SELECT g.owner_id, g.property_id, g.month, SUM(g.cents)::bigint AS cents, SUM(g.n)::bigint AS n FROM (
            SELECT OLD.owner_id AS owner_id, OLD.id AS property_id, left(e.expense_date::text, 7) AS month,
                -e.amount_cents AS cents, -1 AS n
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
            UNION ALL
            SELECT OLD.owner_id, OLD.id, left(t.txn_date::text, 7), -ABS(t.amount_cents), -1
            FROM transactions t WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id
            AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> ''
            UNION ALL
            SELECT NEW.owner_id, NEW.id, left(e.expense_date::text, 7), e.amount_cents, 1
            FROM expenses e WHERE TG_OP = 'UPDATE' AND e.property_id = NEW.id AND e.owner_id = NEW.owner_id
            UNION ALL
            SELECT NEW.owner_id, NEW.id, left(t.txn_date::text, 7), ABS(t.amount_cents), 1
            FROM transactions t WHERE TG_OP = 'UPDATE' AND t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id
            AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') g
        GROUP BY g.owner_id, g.property_id, g.month HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0) x;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    PERFORM owner_month_expenses_move(dOwners, dProperties, dMonths, dCents, dCounts);
    RETURN OLD;
END
$$;

DROP TRIGGER IF EXISTS owner_month_expenses_entered_insert ON expenses;
CREATE TRIGGER owner_month_expenses_entered_insert AFTER INSERT ON expenses REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_expenses_entered_delete ON expenses;
CREATE TRIGGER owner_month_expenses_entered_delete AFTER DELETE ON expenses REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_expenses_entered_update ON expenses;
CREATE TRIGGER owner_month_expenses_entered_update AFTER UPDATE ON expenses
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_expenses_bank_insert ON transactions;
CREATE TRIGGER owner_month_expenses_bank_insert AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_expenses_bank_delete ON transactions;
CREATE TRIGGER owner_month_expenses_bank_delete AFTER DELETE ON transactions REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_expenses_bank_update ON transactions;
CREATE TRIGGER owner_month_expenses_bank_update AFTER UPDATE ON transactions
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_expenses_property ON properties;
CREATE TRIGGER owner_month_expenses_property AFTER UPDATE OF id, owner_id ON properties
    FOR EACH ROW EXECUTE FUNCTION owner_month_expenses_on_property();
DROP TRIGGER IF EXISTS owner_month_expenses_property_take ON properties;
CREATE TRIGGER owner_month_expenses_property_take BEFORE DELETE ON properties
    FOR EACH ROW EXECUTE FUNCTION owner_month_expenses_on_property();

DROP FUNCTION IF EXISTS owner_month_expenses_note_entered();
DROP FUNCTION IF EXISTS owner_month_expenses_note_bank();
DROP FUNCTION IF EXISTS owner_month_expenses_note_property();

-- ---- expenses by category: owner_month_category_expenses ----

-- Moves the rows by the differences given: one element each of an owner, month, category, amount
-- and number of lines.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_move(dOwners UUID[], dMonths TEXT[], dCategories TEXT[],
    dCents BIGINT[], dCounts BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    gOwners UUID[];
    gMonths TEXT[];
    gCategories TEXT[];
BEGIN
    IF dOwners IS NULL THEN
        RETURN;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH s AS (
        SELECT t.owner_id, t.expense_month, t.category, SUM(t.cents)::bigint AS cents, SUM(t.n)::bigint AS n
        FROM unnest(dOwners, dMonths, dCategories, dCents, dCounts) AS t(owner_id, expense_month, category, cents, n)
        GROUP BY t.owner_id, t.expense_month, t.category
        HAVING SUM(t.cents) <> 0 OR SUM(t.n) <> 0
    ), m_add AS (
        INSERT INTO owner_month_category_expenses AS o (owner_id, expense_month, category, expense_cents, expense_count)
        SELECT s.owner_id, s.expense_month, s.category, s.cents, s.n FROM s WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.owner_id, s.expense_month, s.category
        ON CONFLICT (owner_id, expense_month, category) DO UPDATE
        SET expense_cents = o.expense_cents + EXCLUDED.expense_cents, expense_count = o.expense_count + EXCLUDED.expense_count
        RETURNING o.owner_id, o.expense_month, o.category, o.expense_cents, o.expense_count
    ), m_take AS (
        UPDATE owner_month_category_expenses o SET expense_cents = o.expense_cents + s.cents, expense_count = o.expense_count + s.n
        FROM s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND o.owner_id = s.owner_id
        AND o.expense_month = s.expense_month AND o.category = s.category
        RETURNING o.owner_id, o.expense_month, o.category, o.expense_cents, o.expense_count
    ), gone AS (
        SELECT m.owner_id, m.expense_month, m.category FROM m_take m WHERE m.expense_count <= 0 AND m.expense_cents = 0
        UNION ALL
        SELECT m.owner_id, m.expense_month, m.category FROM m_add m WHERE m.expense_count <= 0 AND m.expense_cents = 0
    )
    SELECT array_agg(g.owner_id), array_agg(g.expense_month), array_agg(g.category) FROM gone g
    INTO gOwners, gMonths, gCategories;
    IF gOwners IS NOT NULL THEN
        DELETE FROM owner_month_category_expenses o USING unnest(gOwners, gMonths, gCategories) AS u(oid, mon, cat)
        WHERE o.owner_id = u.oid AND o.expense_month = u.mon AND o.category = u.cat AND o.expense_count <= 0
        AND o.expense_cents = 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

-- The statement's changed hand-entered expenses, per owner, month and category, where they differ.
-- A line counts while its property is one of its owner's and is not managed for a landlord.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_on_entered() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT a.owner_id, left(a.expense_date::text, 7) AS month, COALESCE(a.category, '') AS category,
                SUM(a.amount_cents)::bigint AS cents, COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id AND p.landlord_contact_id IS NULL
            GROUP BY a.owner_id, left(a.expense_date::text, 7), COALESCE(a.category, '')) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT r.owner_id, left(r.expense_date::text, 7) AS month, COALESCE(r.category, '') AS category,
                -SUM(r.amount_cents)::bigint AS cents, -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id AND p.landlord_contact_id IS NULL
            GROUP BY r.owner_id, left(r.expense_date::text, 7), COALESCE(r.category, '')) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT x.owner_id, x.month, x.category, SUM(x.cents)::bigint AS cents, SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, left(a.expense_date::text, 7) AS month, COALESCE(a.category, '') AS category,
                    a.amount_cents::bigint AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
                    AND p.landlord_contact_id IS NULL
                UNION ALL
                SELECT b.owner_id, left(b.expense_date::text, 7), COALESCE(b.category, ''), -b.amount_cents::bigint, -1
                FROM before_rows b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id
                    AND p.landlord_contact_id IS NULL) x
            GROUP BY x.owner_id, x.month, x.category HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM owner_month_category_expenses_move(dOwners, dMonths, dCategories, dCents, dCounts);
    RETURN NULL;
END
$$;

-- The same for the statement's changed bank lines: a line counts while it is booked as an
-- expense with a category, at the size of its amount.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_on_bank() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT a.owner_id, left(a.txn_date::text, 7) AS month, a.expense_category AS category,
                SUM(ABS(a.amount_cents))::bigint AS cents, COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
                AND p.landlord_contact_id IS NULL
            WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
            GROUP BY a.owner_id, left(a.txn_date::text, 7), a.expense_category) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT r.owner_id, left(r.txn_date::text, 7) AS month, r.expense_category AS category,
                -SUM(ABS(r.amount_cents))::bigint AS cents, -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.expense_property_id AND p.owner_id = r.owner_id
                AND p.landlord_contact_id IS NULL
            WHERE r.match_status = 'expense' AND COALESCE(r.expense_category, '') <> ''
            GROUP BY r.owner_id, left(r.txn_date::text, 7), r.expense_category) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.month), array_agg(g.category), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
            SELECT x.owner_id, x.month, x.category, SUM(x.cents)::bigint AS cents, SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, left(a.txn_date::text, 7) AS month, a.expense_category AS category,
                    ABS(a.amount_cents)::bigint AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
                    AND p.landlord_contact_id IS NULL
                WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
                UNION ALL
                SELECT b.owner_id, left(b.txn_date::text, 7), b.expense_category, -ABS(b.amount_cents)::bigint, -1
                FROM before_rows b JOIN properties p ON p.id = b.expense_property_id AND p.owner_id = b.owner_id
                    AND p.landlord_contact_id IS NULL
                WHERE b.match_status = 'expense' AND COALESCE(b.expense_category, '') <> '') x
            GROUP BY x.owner_id, x.month, x.category HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM owner_month_category_expenses_move(dOwners, dMonths, dCategories, dCents, dCounts);
    RETURN NULL;
END
$$;

-- A property that changes owner (or id), starts or stops being managed for a landlord, or goes:
-- its lines of the old owner leave where they counted (while it was not managed) and, when it
-- stays, its lines of the new owner count where they count now (while it is not managed). A
-- property that goes is taken away before it goes, while its hand-entered expenses are there. The
-- lines are read past the owner policies, and the setting is put back.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    dOwners UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id
        AND (OLD.landlord_contact_id IS NULL) = (NEW.landlord_contact_id IS NULL) THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    SELECT array_agg(x.owner_id), array_agg(x.month), array_agg(x.category), array_agg(x.cents), array_agg(x.n)
    INTO dOwners, dMonths, dCategories, dCents, dCounts FROM (
        SELECT g.owner_id, g.month, g.category, SUM(g.cents)::bigint AS cents, SUM(g.n)::bigint AS n FROM (
            SELECT OLD.owner_id AS owner_id, left(e.expense_date::text, 7) AS month, COALESCE(e.category, '') AS category,
                -e.amount_cents::bigint AS cents, -1 AS n
            FROM expenses e WHERE OLD.landlord_contact_id IS NULL AND e.property_id = OLD.id AND e.owner_id = OLD.owner_id
            UNION ALL
            SELECT OLD.owner_id, left(t.txn_date::text, 7), t.expense_category, -ABS(t.amount_cents)::bigint, -1
            FROM transactions t WHERE OLD.landlord_contact_id IS NULL AND t.expense_property_id = OLD.id
            AND t.owner_id = OLD.owner_id AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> ''
            UNION ALL
            SELECT NEW.owner_id, left(e.expense_date::text, 7), COALESCE(e.category, ''), e.amount_cents::bigint, 1
            FROM expenses e WHERE TG_OP = 'UPDATE' AND NEW.landlord_contact_id IS NULL AND e.property_id = NEW.id
            AND e.owner_id = NEW.owner_id
            UNION ALL
            SELECT NEW.owner_id, left(t.txn_date::text, 7), t.expense_category, ABS(t.amount_cents)::bigint, 1
            FROM transactions t WHERE TG_OP = 'UPDATE' AND NEW.landlord_contact_id IS NULL AND t.expense_property_id = NEW.id
            AND t.owner_id = NEW.owner_id AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') g
        GROUP BY g.owner_id, g.month, g.category HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0) x;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    PERFORM owner_month_category_expenses_move(dOwners, dMonths, dCategories, dCents, dCounts);
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_insert ON expenses;
CREATE TRIGGER owner_month_category_expenses_entered_insert AFTER INSERT ON expenses REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_delete ON expenses;
CREATE TRIGGER owner_month_category_expenses_entered_delete AFTER DELETE ON expenses REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_update ON expenses;
CREATE TRIGGER owner_month_category_expenses_entered_update AFTER UPDATE ON expenses
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_entered();
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_insert ON transactions;
CREATE TRIGGER owner_month_category_expenses_bank_insert AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_delete ON transactions;
CREATE TRIGGER owner_month_category_expenses_bank_delete AFTER DELETE ON transactions REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_update ON transactions;
CREATE TRIGGER owner_month_category_expenses_bank_update AFTER UPDATE ON transactions
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_on_bank();
DROP TRIGGER IF EXISTS owner_month_category_expenses_property ON properties;
CREATE TRIGGER owner_month_category_expenses_property AFTER UPDATE OF id, owner_id, landlord_contact_id ON properties
    FOR EACH ROW EXECUTE FUNCTION owner_month_category_expenses_on_property();
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_take ON properties;
CREATE TRIGGER owner_month_category_expenses_property_take BEFORE DELETE ON properties
    FOR EACH ROW EXECUTE FUNCTION owner_month_category_expenses_on_property();

DROP FUNCTION IF EXISTS owner_month_category_expenses_note_entered();
DROP FUNCTION IF EXISTS owner_month_category_expenses_note_bank();
DROP FUNCTION IF EXISTS owner_month_category_expenses_note_property();
