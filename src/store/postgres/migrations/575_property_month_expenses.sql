-- The owner's expense lines summed by property and by the month of their date, kept from their
-- changes as owner_month_expenses keeps them by month alone, so that the reports and the accounting
-- page read a row per property and month instead of every line of their year (6,000 lines a year
-- on a 100,000-line ledger). A line counts as there: a hand-entered expense at its amount and a bank
-- line booked as an expense with a category at the size of its amount, each only while its property
-- is one of its own owner's, in the month of the first seven characters of its date ("YYYY-MM").
-- Completed maintenance jobs are read where they are kept.
--
-- Each row holds the amount and the number of lines; a row whose count and amount reach 0 goes.
-- The changes are noted and applied at commit as the owner's months are: each note now names its
-- property, and the commit moves the owner's month rows by the notes summed per owner and month and
-- the property's month rows by the notes summed per owner, property and month.

CREATE TABLE IF NOT EXISTS property_month_expenses (
    owner_id      UUID NOT NULL,
    property_id   UUID NOT NULL,
    expense_month TEXT NOT NULL,
    expense_cents BIGINT NOT NULL DEFAULT 0,
    expense_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, property_id, expense_month)
);
-- The owner's rows of a period, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_property_month_expenses_owner_month ON property_month_expenses
    (owner_id, expense_month, property_id, expense_cents, expense_count);

ALTER TABLE property_month_expenses ENABLE ROW LEVEL SECURITY;

ALTER TABLE property_month_expenses FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS property_month_expenses_owner ON property_month_expenses;

CREATE POLICY property_month_expenses_owner ON property_month_expenses
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS property_month_expenses_admin ON property_month_expenses;

CREATE POLICY property_month_expenses_admin ON property_month_expenses
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE owner_month_expenses_changes ADD COLUMN IF NOT EXISTS property_id UUID;

-- The statement's changed hand-entered expenses: what the rows that went took away and the rows
-- that came added, per owner, property and month, where they differ. A line counts while its
-- property is one of its owner's.
CREATE OR REPLACE FUNCTION owner_month_expenses_note_entered() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), a.owner_id, a.property_id, left(a.expense_date::text, 7), SUM(a.amount_cents)::bigint, COUNT(*)
        FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
        GROUP BY a.owner_id, a.property_id, left(a.expense_date::text, 7);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), r.owner_id, r.property_id, left(r.expense_date::text, 7), -SUM(r.amount_cents)::bigint, -COUNT(*)
        FROM removed r JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id
        GROUP BY r.owner_id, r.property_id, left(r.expense_date::text, 7);
    ELSE
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), g.owner_id, g.property_id, g.month, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
            SELECT a.owner_id, a.property_id, left(a.expense_date::text, 7) AS month, a.amount_cents AS cents, 1 AS n
            FROM after_rows a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id
            UNION ALL
            SELECT b.owner_id, b.property_id, left(b.expense_date::text, 7), -b.amount_cents, -1
            FROM before_rows b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id) g
        GROUP BY g.owner_id, g.property_id, g.month HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    END IF;
    IF FOUND THEN
        PERFORM set_config('tb.expense_notes_applied', '', true);
    END IF;
    RETURN NULL;
END
$$;

-- The same for the statement's changed bank lines: a line counts while it is booked as an
-- expense with a category, at the size of its amount.
CREATE OR REPLACE FUNCTION owner_month_expenses_note_bank() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), a.owner_id, a.expense_property_id, left(a.txn_date::text, 7), SUM(ABS(a.amount_cents))::bigint,
            COUNT(*)
        FROM added a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
        WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
        GROUP BY a.owner_id, a.expense_property_id, left(a.txn_date::text, 7);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), r.owner_id, r.expense_property_id, left(r.txn_date::text, 7), -SUM(ABS(r.amount_cents))::bigint,
            -COUNT(*)
        FROM removed r JOIN properties p ON p.id = r.expense_property_id AND p.owner_id = r.owner_id
        WHERE r.match_status = 'expense' AND COALESCE(r.expense_category, '') <> ''
        GROUP BY r.owner_id, r.expense_property_id, left(r.txn_date::text, 7);
    ELSE
        INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
        SELECT txid_current(), g.owner_id, g.property_id, g.month, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
            SELECT a.owner_id, a.expense_property_id AS property_id, left(a.txn_date::text, 7) AS month,
                ABS(a.amount_cents) AS cents, 1 AS n
            FROM after_rows a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id
            WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
            UNION ALL
            SELECT b.owner_id, b.expense_property_id, left(b.txn_date::text, 7), -ABS(b.amount_cents), -1
            FROM before_rows b JOIN properties p ON p.id = b.expense_property_id AND p.owner_id = b.owner_id
            WHERE b.match_status = 'expense' AND COALESCE(b.expense_category, '') <> '') g
        GROUP BY g.owner_id, g.property_id, g.month HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    END IF;
    IF FOUND THEN
        PERFORM set_config('tb.expense_notes_applied', '', true);
    END IF;
    RETURN NULL;
END
$$;

-- A property that changes owner (or id) or goes: its lines of the old owner leave that owner's
-- rows and, when it stays, its lines of the new owner join theirs. A property that goes is noted
-- before it goes, while its hand-entered expenses are there (their cascade runs with the delete and
-- finds no property to count on). The lines are read past the owner policies (a property moves
-- between two owners' scopes), and the setting is put back.
CREATE OR REPLACE FUNCTION owner_month_expenses_note_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    INSERT INTO owner_month_expenses_changes (xact, for_owner_id, property_id, expense_month, expense_cents, expense_count)
    SELECT txid_current(), g.owner_id, g.property_id, g.month, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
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
    GROUP BY g.owner_id, g.property_id, g.month HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    IF FOUND THEN
        PERFORM set_config('tb.expense_notes_applied', '', true);
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    RETURN OLD;
END
$$;

-- Runs at commit once per note; the first run moves the sums by all of the transaction's notes and
-- removes them, and marks the transaction's notes applied (the removed notes stay in the index until
-- the transaction ends, so a look for more would walk them all at each of the other runs); the
-- others see the mark and stop. The notes are summed per owner, property and month: into the
-- owner's months by owner and month, into the property's months as they are. A sum that grows is
-- added (its row written when missing); one that shrinks moves an existing row only (the account
-- purge removes the sums with the lines, and what those removals took away then finds no row). The
-- sums are written past the owner policies (a transaction's own notes, whichever owner's scope
-- wrote them), and the setting is put back.
CREATE OR REPLACE FUNCTION owner_month_expenses_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    x BIGINT := txid_current();
    admin TEXT;
    mOwners UUID[];
    mMonths TEXT[];
    pOwners UUID[];
    pProperties UUID[];
    pMonths TEXT[];
    nOwners UUID[];
    nProperties UUID[];
    nMonths TEXT[];
    nCents BIGINT[];
    nCounts BIGINT[];
BEGIN
    IF current_setting('tb.expense_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.expense_notes_applied', x::text, true);
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH taken AS (
        DELETE FROM owner_month_expenses_changes c WHERE c.xact = x
        RETURNING c.for_owner_id, c.property_id, c.expense_month, c.expense_cents, c.expense_count
    ), s AS (
        SELECT t.for_owner_id, t.property_id, t.expense_month, SUM(t.expense_cents)::bigint AS cents,
            SUM(t.expense_count)::bigint AS n
        FROM taken t GROUP BY t.for_owner_id, t.property_id, t.expense_month
        HAVING SUM(t.expense_cents) <> 0 OR SUM(t.expense_count) <> 0
    )
    SELECT array_agg(s.for_owner_id), array_agg(s.property_id), array_agg(s.expense_month), array_agg(s.cents), array_agg(s.n)
    FROM s INTO nOwners, nProperties, nMonths, nCents, nCounts;
    IF nOwners IS NULL THEN
        PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
        RETURN NULL;
    END IF;
    -- The owner's months.
    WITH ms AS (
        SELECT t.owner_id, t.expense_month, SUM(t.cents)::bigint AS cents, SUM(t.n)::bigint AS n
        FROM unnest(nOwners, nProperties, nMonths, nCents, nCounts) AS t(owner_id, property_id, expense_month, cents, n)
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
    -- The property's months (a note written before the notes named their property moves none).
    WITH ps AS (
        SELECT t.owner_id, t.property_id, t.expense_month, t.cents, t.n
        FROM unnest(nOwners, nProperties, nMonths, nCents, nCounts) AS t(owner_id, property_id, expense_month, cents, n)
        WHERE t.property_id IS NOT NULL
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
    RETURN NULL;
END
$$;

-- The lines already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count)
SELECT x.owner_id, x.property_id, x.month, SUM(x.cents)::bigint, COUNT(*) FROM (
    SELECT e.owner_id, e.property_id, left(e.expense_date::text, 7) AS month, e.amount_cents::bigint AS cents FROM expenses e
        JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id
    UNION ALL
    SELECT t.owner_id, t.expense_property_id, left(t.txn_date::text, 7), ABS(t.amount_cents)::bigint FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.property_id, x.month
ON CONFLICT (owner_id, property_id, expense_month) DO UPDATE SET expense_cents = EXCLUDED.expense_cents,
    expense_count = EXCLUDED.expense_count;

SELECT set_config('app.is_admin', 'false', true);
