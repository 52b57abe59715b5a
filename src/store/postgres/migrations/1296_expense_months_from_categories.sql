-- The owner's expense months were kept twice from the same lines: per owner and month
-- (owner_month_expenses, the home page's chart and the reports' totals, moved with the property
-- months by owner_month_expenses_move) and per owner, month and category of the properties not
-- managed for a landlord (owner_month_category_expenses, the profit and loss report), each with its
-- own statement triggers on expenses, transactions and properties. The rows by category now hold
-- the lines of every property of the owner, each row also keyed by whether the property is managed
-- for a landlord (for_landlord, while it names a landlord contact): a month's total is the sum of
-- its rows (a few dozen: the categories, twice at most), the profit and loss report reads those not
-- for a landlord, and the months' own table goes. One set of statement triggers keeps the property
-- months and the rows by category: each sums its statement's changed lines by owner, property,
-- month, category and flag, and expense_lines_move moves each kept row it touches once.
--
-- A line counts as before: a hand-entered expense at its amount under its category ('' when it has
-- none), a bank line booked as an expense with a category at the size of its amount, each only
-- while its property is one of its own owner's, in the month of the first seven characters of its
-- date ("YYYY-MM"). A sum that grows is added (its row written when missing); one that shrinks
-- moves an existing row only; a row whose figures reach 0 goes. The sums are written past the owner
-- policies (a property handed to another account moves two owners' rows), in key order, and the
-- scope's setting is put back.

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_insert ON expenses;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_delete ON expenses;
DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_update ON expenses;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_insert ON transactions;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_delete ON transactions;
DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_update ON transactions;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property ON properties;
DROP TRIGGER IF EXISTS owner_month_category_expenses_property_take ON properties;
DROP FUNCTION IF EXISTS owner_month_category_expenses_on_entered();
DROP FUNCTION IF EXISTS owner_month_category_expenses_on_bank();
DROP FUNCTION IF EXISTS owner_month_category_expenses_on_property();
DROP FUNCTION IF EXISTS owner_month_category_expenses_move(UUID[], TEXT[], TEXT[], BIGINT[], BIGINT[]);

DROP TRIGGER IF EXISTS owner_month_expenses_entered_insert ON expenses;
DROP TRIGGER IF EXISTS owner_month_expenses_entered_delete ON expenses;
DROP TRIGGER IF EXISTS owner_month_expenses_entered_update ON expenses;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_insert ON transactions;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_delete ON transactions;
DROP TRIGGER IF EXISTS owner_month_expenses_bank_update ON transactions;
DROP TRIGGER IF EXISTS owner_month_expenses_property ON properties;
DROP TRIGGER IF EXISTS owner_month_expenses_property_take ON properties;
DROP FUNCTION IF EXISTS owner_month_expenses_on_entered();
DROP FUNCTION IF EXISTS owner_month_expenses_on_bank();
DROP FUNCTION IF EXISTS owner_month_expenses_on_property();
DROP FUNCTION IF EXISTS owner_month_expenses_move(UUID[], UUID[], TEXT[], BIGINT[], BIGINT[]);
DROP TABLE IF EXISTS owner_month_expenses;

DROP TABLE IF EXISTS owner_month_category_expenses;
CREATE TABLE owner_month_category_expenses (
    owner_id      UUID NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    for_landlord  BOOLEAN NOT NULL DEFAULT FALSE,
    expense_cents BIGINT NOT NULL DEFAULT 0,
    expense_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month, category, for_landlord)
);

ALTER TABLE owner_month_category_expenses ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_month_category_expenses FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_month_category_expenses_owner ON owner_month_category_expenses;

CREATE POLICY owner_month_category_expenses_owner ON owner_month_category_expenses
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_month_category_expenses_admin ON owner_month_category_expenses;

CREATE POLICY owner_month_category_expenses_admin ON owner_month_category_expenses
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The lines already there.
INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, for_landlord, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, x.for_landlord, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (
    SELECT e.owner_id, left(e.expense_date::text, 7) AS month, COALESCE(e.category, '') AS category,
        p.landlord_contact_id IS NOT NULL AS for_landlord, e.amount_cents AS cents
        FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, left(t.txn_date::text, 7), t.expense_category, p.landlord_contact_id IS NOT NULL,
        ABS(t.amount_cents) FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month, x.category, x.for_landlord;

-- Moves the property months (summed by owner, property and month) and the rows by category (by
-- owner, month, category and flag) by the differences given: one element each of an owner,
-- property, month, category, flag, amount and number of lines.
CREATE OR REPLACE FUNCTION expense_lines_move(dOwners UUID[], dProperties UUID[], dMonths TEXT[], dCategories TEXT[],
    dLandlord BOOLEAN[], dCents BIGINT[], dCounts BIGINT[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    pOwners UUID[];
    pProperties UUID[];
    pMonths TEXT[];
    gOwners UUID[];
    gMonths TEXT[];
    gCategories TEXT[];
    gLandlord BOOLEAN[];
BEGIN
    IF dOwners IS NULL THEN
        RETURN;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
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
    -- The owner's months by category and flag.
    WITH cs AS (
        SELECT t.owner_id, t.expense_month, t.category, t.for_landlord, SUM(t.cents)::bigint AS cents,
            SUM(t.n)::bigint AS n
        FROM unnest(dOwners, dMonths, dCategories, dLandlord, dCents, dCounts)
            AS t(owner_id, expense_month, category, for_landlord, cents, n)
        GROUP BY t.owner_id, t.expense_month, t.category, t.for_landlord
        HAVING SUM(t.cents) <> 0 OR SUM(t.n) <> 0
    ), c_add AS (
        INSERT INTO owner_month_category_expenses AS o (owner_id, expense_month, category, for_landlord, expense_cents,
            expense_count)
        SELECT s.owner_id, s.expense_month, s.category, s.for_landlord, s.cents, s.n FROM cs s
        WHERE s.n > 0 OR (s.n = 0 AND s.cents > 0)
        ORDER BY s.owner_id, s.expense_month, s.category, s.for_landlord
        ON CONFLICT (owner_id, expense_month, category, for_landlord) DO UPDATE
        SET expense_cents = o.expense_cents + EXCLUDED.expense_cents, expense_count = o.expense_count + EXCLUDED.expense_count
        RETURNING o.owner_id, o.expense_month, o.category, o.for_landlord, o.expense_cents, o.expense_count
    ), c_take AS (
        UPDATE owner_month_category_expenses o SET expense_cents = o.expense_cents + s.cents,
            expense_count = o.expense_count + s.n
        FROM cs s WHERE NOT (s.n > 0 OR (s.n = 0 AND s.cents > 0)) AND o.owner_id = s.owner_id
        AND o.expense_month = s.expense_month AND o.category = s.category AND o.for_landlord = s.for_landlord
        RETURNING o.owner_id, o.expense_month, o.category, o.for_landlord, o.expense_cents, o.expense_count
    ), gone AS (
        SELECT m.owner_id, m.expense_month, m.category, m.for_landlord FROM c_take m
        WHERE m.expense_count <= 0 AND m.expense_cents = 0
        UNION ALL
        SELECT m.owner_id, m.expense_month, m.category, m.for_landlord FROM c_add m
        WHERE m.expense_count <= 0 AND m.expense_cents = 0
    )
    SELECT array_agg(g.owner_id), array_agg(g.expense_month), array_agg(g.category), array_agg(g.for_landlord) FROM gone g
    INTO gOwners, gMonths, gCategories, gLandlord;
    IF gOwners IS NOT NULL THEN
        DELETE FROM owner_month_category_expenses o USING unnest(gOwners, gMonths, gCategories, gLandlord)
            AS u(oid, mon, cat, fl)
        WHERE o.owner_id = u.oid AND o.expense_month = u.mon AND o.category = u.cat AND o.for_landlord = u.fl
        AND o.expense_count <= 0 AND o.expense_cents = 0;
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

-- The statement's changed hand-entered expenses: what the rows that went took away and the rows
-- that came added, per owner, property, month, category and flag, where they differ. A line counts
-- while its property is one of its owner's.
CREATE OR REPLACE FUNCTION expense_lines_on_entered() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dLandlord BOOLEAN[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT a.owner_id, a.property_id, left(a.expense_date::text, 7) AS month, COALESCE(a.category, '') AS category,
                p.landlord_contact_id IS NOT NULL AS for_landlord, SUM(a.amount_cents)::bigint AS cents,
                COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
            GROUP BY a.owner_id, a.property_id, left(a.expense_date::text, 7), COALESCE(a.category, ''),
                p.landlord_contact_id IS NOT NULL) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT r.owner_id, r.property_id, left(r.expense_date::text, 7) AS month, COALESCE(r.category, '') AS category,
                p.landlord_contact_id IS NOT NULL AS for_landlord, -SUM(r.amount_cents)::bigint AS cents,
                -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id
            GROUP BY r.owner_id, r.property_id, left(r.expense_date::text, 7), COALESCE(r.category, ''),
                p.landlord_contact_id IS NOT NULL) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT x.owner_id, x.property_id, x.month, x.category, x.for_landlord, SUM(x.cents)::bigint AS cents,
                SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, a.property_id, left(a.expense_date::text, 7) AS month,
                    COALESCE(a.category, '') AS category, p.landlord_contact_id IS NOT NULL AS for_landlord,
                    a.amount_cents::bigint AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
                UNION ALL
                SELECT b.owner_id, b.property_id, left(b.expense_date::text, 7), COALESCE(b.category, ''),
                    p.landlord_contact_id IS NOT NULL, -b.amount_cents::bigint, -1
                FROM before_rows b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id) x
            GROUP BY x.owner_id, x.property_id, x.month, x.category, x.for_landlord
            HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM expense_lines_move(dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts);
    RETURN NULL;
END
$$;

-- The same for the statement's changed bank lines: a line counts while it is booked as an
-- expense with a category, at the size of its amount.
CREATE OR REPLACE FUNCTION expense_lines_on_bank() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dLandlord BOOLEAN[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT a.owner_id, a.expense_property_id AS property_id, left(a.txn_date::text, 7) AS month,
                a.expense_category AS category, p.landlord_contact_id IS NOT NULL AS for_landlord,
                SUM(ABS(a.amount_cents))::bigint AS cents, COUNT(*)::bigint AS n
            FROM added a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
            WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
            GROUP BY a.owner_id, a.expense_property_id, left(a.txn_date::text, 7), a.expense_category,
                p.landlord_contact_id IS NOT NULL) g;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT r.owner_id, r.expense_property_id AS property_id, left(r.txn_date::text, 7) AS month,
                r.expense_category AS category, p.landlord_contact_id IS NOT NULL AS for_landlord,
                -SUM(ABS(r.amount_cents))::bigint AS cents, -COUNT(*)::bigint AS n
            FROM removed r JOIN properties p ON p.id = r.expense_property_id AND p.owner_id = r.owner_id
            WHERE r.match_status = 'expense' AND COALESCE(r.expense_category, '') <> ''
            GROUP BY r.owner_id, r.expense_property_id, left(r.txn_date::text, 7), r.expense_category,
                p.landlord_contact_id IS NOT NULL) g;
    ELSE
        SELECT array_agg(g.owner_id), array_agg(g.property_id), array_agg(g.month), array_agg(g.category),
            array_agg(g.for_landlord), array_agg(g.cents), array_agg(g.n)
        INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
            SELECT x.owner_id, x.property_id, x.month, x.category, x.for_landlord, SUM(x.cents)::bigint AS cents,
                SUM(x.n)::bigint AS n FROM (
                SELECT a.owner_id, a.expense_property_id AS property_id, left(a.txn_date::text, 7) AS month,
                    a.expense_category AS category, p.landlord_contact_id IS NOT NULL AS for_landlord,
                    ABS(a.amount_cents)::bigint AS cents, 1 AS n
                FROM after_rows a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
                WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
                UNION ALL
                SELECT b.owner_id, b.expense_property_id, left(b.txn_date::text, 7), b.expense_category,
                    p.landlord_contact_id IS NOT NULL, -ABS(b.amount_cents)::bigint, -1
                FROM before_rows b JOIN properties p ON p.id = b.expense_property_id AND p.owner_id = b.owner_id
                WHERE b.match_status = 'expense' AND COALESCE(b.expense_category, '') <> '') x
            GROUP BY x.owner_id, x.property_id, x.month, x.category, x.for_landlord
            HAVING SUM(x.cents) <> 0 OR SUM(x.n) <> 0) g;
    END IF;
    PERFORM expense_lines_move(dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts);
    RETURN NULL;
END
$$;

-- A property that changes owner (or id), starts or stops being managed for a landlord, or goes: its
-- lines of the old owner leave where they counted and, when it stays, its lines of the new owner
-- count where they count now (a change of the flag alone moves only the rows by category: the
-- property months' differences sum to nothing). A property that goes is taken away before it goes,
-- while its hand-entered expenses are there (their cascade runs with the delete and finds no
-- property to count on). The lines are read past the owner policies (a property moves between two
-- owners' scopes), and the setting is put back.
CREATE OR REPLACE FUNCTION expense_lines_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
    dOwners UUID[];
    dProperties UUID[];
    dMonths TEXT[];
    dCategories TEXT[];
    dLandlord BOOLEAN[];
    dCents BIGINT[];
    dCounts BIGINT[];
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id
        AND (OLD.landlord_contact_id IS NULL) = (NEW.landlord_contact_id IS NULL) THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    SELECT array_agg(x.owner_id), array_agg(x.property_id), array_agg(x.month), array_agg(x.category),
        array_agg(x.for_landlord), array_agg(x.cents), array_agg(x.n)
    INTO dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts FROM (
        SELECT g.owner_id, g.property_id, g.month, g.category, g.for_landlord, SUM(g.cents)::bigint AS cents,
            SUM(g.n)::bigint AS n FROM (
            SELECT OLD.owner_id AS owner_id, OLD.id AS property_id, left(e.expense_date::text, 7) AS month,
                COALESCE(e.category, '') AS category, OLD.landlord_contact_id IS NOT NULL AS for_landlord,
                -e.amount_cents::bigint AS cents, -1 AS n
            FROM expenses e WHERE e.property_id = OLD.id AND e.owner_id = OLD.owner_id
            UNION ALL
            SELECT OLD.owner_id, OLD.id, left(t.txn_date::text, 7), t.expense_category, OLD.landlord_contact_id IS NOT NULL,
                -ABS(t.amount_cents)::bigint, -1
            FROM transactions t WHERE t.expense_property_id = OLD.id AND t.owner_id = OLD.owner_id
            AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> ''
            UNION ALL
            SELECT NEW.owner_id, NEW.id, left(e.expense_date::text, 7), COALESCE(e.category, ''),
                NEW.landlord_contact_id IS NOT NULL, e.amount_cents::bigint, 1
            FROM expenses e WHERE TG_OP = 'UPDATE' AND e.property_id = NEW.id AND e.owner_id = NEW.owner_id
            UNION ALL
            SELECT NEW.owner_id, NEW.id, left(t.txn_date::text, 7), t.expense_category, NEW.landlord_contact_id IS NOT NULL,
                ABS(t.amount_cents)::bigint, 1
            FROM transactions t WHERE TG_OP = 'UPDATE' AND t.expense_property_id = NEW.id AND t.owner_id = NEW.owner_id
            AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') g
        GROUP BY g.owner_id, g.property_id, g.month, g.category, g.for_landlord
        HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0) x;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    PERFORM expense_lines_move(dOwners, dProperties, dMonths, dCategories, dLandlord, dCents, dCounts);
    RETURN OLD;
END
$$;

CREATE TRIGGER expense_lines_entered_insert AFTER INSERT ON expenses REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_entered();
CREATE TRIGGER expense_lines_entered_delete AFTER DELETE ON expenses REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_entered();
CREATE TRIGGER expense_lines_entered_update AFTER UPDATE ON expenses
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_entered();
CREATE TRIGGER expense_lines_bank_insert AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_bank();
CREATE TRIGGER expense_lines_bank_delete AFTER DELETE ON transactions REFERENCING OLD TABLE AS removed
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_bank();
CREATE TRIGGER expense_lines_bank_update AFTER UPDATE ON transactions
    REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
    FOR EACH STATEMENT EXECUTE FUNCTION expense_lines_on_bank();
CREATE TRIGGER expense_lines_property AFTER UPDATE OF id, owner_id, landlord_contact_id ON properties
    FOR EACH ROW EXECUTE FUNCTION expense_lines_on_property();
CREATE TRIGGER expense_lines_property_take BEFORE DELETE ON properties
    FOR EACH ROW EXECUTE FUNCTION expense_lines_on_property();
