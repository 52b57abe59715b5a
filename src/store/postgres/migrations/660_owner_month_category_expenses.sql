-- The owner's expense lines of the properties the owner holds for itself (not those it manages for a
-- landlord, whose costs go to the landlord's statements) summed by the month of their date and by
-- their stored category, kept from their changes so that the profit and loss report reads a row per
-- month and category instead of every line of its year (20,000 bank lines a year on a
-- 2,000-property portfolio). A line counts as there: a hand-entered expense at its amount under its
-- category ('' when it has none), a bank line booked as an expense with a category at the size of
-- its amount, each only while its property is one of its own owner's and is not managed for a
-- landlord, in the month of the first seven characters of its date ("YYYY-MM"). Completed
-- maintenance jobs are read where they are kept.
--
-- Each row holds the amount and the number of lines; a row whose count and amount reach 0 goes.
-- The changes are noted and applied at commit as the owner's months of expenses are (migration
-- 573): each statement that changes lines notes the difference it made per owner, month and
-- category; a property that changes owner (or id), starts or stops being managed, or goes notes its
-- lines' difference; at commit the transaction's notes are summed and each row they touch is moved
-- once. The notes are never seen by another transaction.

CREATE TABLE IF NOT EXISTS owner_month_category_expenses (
    owner_id      UUID NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    expense_cents BIGINT NOT NULL DEFAULT 0,
    expense_count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, expense_month, category)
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

-- The differences a transaction made to the rows, until it commits. Unlogged: a note outlives no
-- transaction.
CREATE UNLOGGED TABLE IF NOT EXISTS owner_month_category_expenses_changes (
    xact          BIGINT NOT NULL,
    for_owner_id  UUID NOT NULL,
    expense_month TEXT NOT NULL,
    category      TEXT NOT NULL,
    expense_cents BIGINT NOT NULL,
    expense_count BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_owner_month_category_expenses_changes_xact ON owner_month_category_expenses_changes (xact);

-- The statement's changed hand-entered expenses: what the rows that went took away and the rows
-- that came added, per owner, month and category, where they differ. A line counts while its
-- property is one of its owner's and is not managed for a landlord.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_note_entered() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), a.owner_id, left(a.expense_date::text, 7), COALESCE(a.category, ''),
            SUM(a.amount_cents)::bigint, COUNT(*)
        FROM added a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id AND p.landlord_contact_id IS NULL
        GROUP BY a.owner_id, left(a.expense_date::text, 7), COALESCE(a.category, '');
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), r.owner_id, left(r.expense_date::text, 7), COALESCE(r.category, ''),
            -SUM(r.amount_cents)::bigint, -COUNT(*)
        FROM removed r JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id AND p.landlord_contact_id IS NULL
        GROUP BY r.owner_id, left(r.expense_date::text, 7), COALESCE(r.category, '');
    ELSE
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), g.owner_id, g.month, g.category, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
            SELECT a.owner_id, left(a.expense_date::text, 7) AS month, COALESCE(a.category, '') AS category,
                a.amount_cents::bigint AS cents, 1 AS n
            FROM after_rows a JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id AND p.landlord_contact_id IS NULL
            UNION ALL
            SELECT b.owner_id, left(b.expense_date::text, 7), COALESCE(b.category, ''), -b.amount_cents::bigint, -1
            FROM before_rows b JOIN properties p ON p.id = b.property_id AND p.owner_id = b.owner_id AND p.landlord_contact_id IS NULL) g
        GROUP BY g.owner_id, g.month, g.category HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    END IF;
    IF FOUND THEN
        PERFORM set_config('tb.category_notes_applied', '', true);
    END IF;
    RETURN NULL;
END
$$;

-- The same for the statement's changed bank lines: a line counts while it is booked as an
-- expense with a category, at the size of its amount.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_note_bank() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), a.owner_id, left(a.txn_date::text, 7), a.expense_category,
            SUM(ABS(a.amount_cents))::bigint, COUNT(*)
        FROM added a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id AND p.landlord_contact_id IS NULL
        WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
        GROUP BY a.owner_id, left(a.txn_date::text, 7), a.expense_category;
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), r.owner_id, left(r.txn_date::text, 7), r.expense_category,
            -SUM(ABS(r.amount_cents))::bigint, -COUNT(*)
        FROM removed r JOIN properties p ON p.id = r.expense_property_id AND p.owner_id = r.owner_id AND p.landlord_contact_id IS NULL
        WHERE r.match_status = 'expense' AND COALESCE(r.expense_category, '') <> ''
        GROUP BY r.owner_id, left(r.txn_date::text, 7), r.expense_category;
    ELSE
        INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
        SELECT txid_current(), g.owner_id, g.month, g.category, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
            SELECT a.owner_id, left(a.txn_date::text, 7) AS month, a.expense_category AS category,
                ABS(a.amount_cents)::bigint AS cents, 1 AS n
            FROM after_rows a JOIN properties p ON p.id = a.expense_property_id AND p.owner_id = a.owner_id AND p.landlord_contact_id IS NULL
            WHERE a.match_status = 'expense' AND COALESCE(a.expense_category, '') <> ''
            UNION ALL
            SELECT b.owner_id, left(b.txn_date::text, 7), b.expense_category, -ABS(b.amount_cents)::bigint, -1
            FROM before_rows b JOIN properties p ON p.id = b.expense_property_id AND p.owner_id = b.owner_id AND p.landlord_contact_id IS NULL
            WHERE b.match_status = 'expense' AND COALESCE(b.expense_category, '') <> '') g
        GROUP BY g.owner_id, g.month, g.category HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    END IF;
    IF FOUND THEN
        PERFORM set_config('tb.category_notes_applied', '', true);
    END IF;
    RETURN NULL;
END
$$;

-- A property that changes owner (or id), starts or stops being managed for a landlord, or goes:
-- its lines of the old owner leave where they counted (while it was not managed) and, when it
-- stays, its lines of the new owner count where they count now (while it is not managed). A
-- property that goes is noted before it goes, while its hand-entered expenses are there. The lines
-- are read past the owner policies (a property moves between two owners' scopes), and the setting
-- is put back.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_note_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.id IS NOT DISTINCT FROM NEW.id AND OLD.owner_id IS NOT DISTINCT FROM NEW.owner_id
        AND (OLD.landlord_contact_id IS NULL) = (NEW.landlord_contact_id IS NULL) THEN
        RETURN NULL;
    END IF;
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    INSERT INTO owner_month_category_expenses_changes (xact, for_owner_id, expense_month, category, expense_cents, expense_count)
    SELECT txid_current(), g.owner_id, g.month, g.category, SUM(g.cents)::bigint, SUM(g.n)::bigint FROM (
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
    GROUP BY g.owner_id, g.month, g.category HAVING SUM(g.cents) <> 0 OR SUM(g.n) <> 0;
    IF FOUND THEN
        PERFORM set_config('tb.category_notes_applied', '', true);
    END IF;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;

-- Runs at commit once per note; the first run moves the rows by all of the transaction's notes and
-- removes them, and marks the transaction's notes applied; the others see the mark and stop. A sum
-- that grows is added (its row written when missing); one that shrinks moves an existing row only
-- (the account purge removes the sums with the lines, and what those removals took away then finds
-- no row). The rows are written past the owner policies, and the setting is put back.
CREATE OR REPLACE FUNCTION owner_month_category_expenses_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    x BIGINT := txid_current();
    admin TEXT;
    gOwners UUID[];
    gMonths TEXT[];
    gCategories TEXT[];
BEGIN
    IF current_setting('tb.category_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.category_notes_applied', x::text, true);
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    WITH taken AS (
        DELETE FROM owner_month_category_expenses_changes c WHERE c.xact = x
        RETURNING c.for_owner_id, c.expense_month, c.category, c.expense_cents, c.expense_count
    ), s AS (
        SELECT t.for_owner_id AS owner_id, t.expense_month, t.category, SUM(t.expense_cents)::bigint AS cents,
            SUM(t.expense_count)::bigint AS n
        FROM taken t GROUP BY t.for_owner_id, t.expense_month, t.category
        HAVING SUM(t.expense_cents) <> 0 OR SUM(t.expense_count) <> 0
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
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_insert ON expenses;

CREATE TRIGGER owner_month_category_expenses_entered_insert
AFTER INSERT ON expenses REFERENCING NEW TABLE AS added
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_entered();

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_delete ON expenses;

CREATE TRIGGER owner_month_category_expenses_entered_delete
AFTER DELETE ON expenses REFERENCING OLD TABLE AS removed
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_entered();

DROP TRIGGER IF EXISTS owner_month_category_expenses_entered_update ON expenses;

CREATE TRIGGER owner_month_category_expenses_entered_update
AFTER UPDATE ON expenses REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_entered();

DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_insert ON transactions;

CREATE TRIGGER owner_month_category_expenses_bank_insert
AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_bank();

DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_delete ON transactions;

CREATE TRIGGER owner_month_category_expenses_bank_delete
AFTER DELETE ON transactions REFERENCING OLD TABLE AS removed
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_bank();

DROP TRIGGER IF EXISTS owner_month_category_expenses_bank_update ON transactions;

CREATE TRIGGER owner_month_category_expenses_bank_update
AFTER UPDATE ON transactions REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
FOR EACH STATEMENT EXECUTE FUNCTION owner_month_category_expenses_note_bank();

DROP TRIGGER IF EXISTS owner_month_category_expenses_property ON properties;

CREATE TRIGGER owner_month_category_expenses_property
AFTER UPDATE OF id, owner_id, landlord_contact_id ON properties
FOR EACH ROW EXECUTE FUNCTION owner_month_category_expenses_note_property();

DROP TRIGGER IF EXISTS owner_month_category_expenses_property_take ON properties;

CREATE TRIGGER owner_month_category_expenses_property_take
BEFORE DELETE ON properties
FOR EACH ROW EXECUTE FUNCTION owner_month_category_expenses_note_property();

DROP TRIGGER IF EXISTS owner_month_category_expenses_changes_apply ON owner_month_category_expenses_changes;

CREATE CONSTRAINT TRIGGER owner_month_category_expenses_changes_apply
AFTER INSERT ON owner_month_category_expenses_changes DEFERRABLE INITIALLY DEFERRED
FOR EACH ROW EXECUTE FUNCTION owner_month_category_expenses_apply();

-- The lines already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_month_category_expenses (owner_id, expense_month, category, expense_cents, expense_count)
SELECT x.owner_id, x.month, x.category, SUM(x.cents)::bigint, COUNT(*) FROM (
    SELECT e.owner_id, left(e.expense_date::text, 7) AS month, COALESCE(e.category, '') AS category,
        e.amount_cents::bigint AS cents FROM expenses e
        JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id AND p.landlord_contact_id IS NULL
    UNION ALL
    SELECT t.owner_id, left(t.txn_date::text, 7), t.expense_category, ABS(t.amount_cents)::bigint FROM transactions t
        JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id AND p.landlord_contact_id IS NULL
        WHERE t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '') x
    GROUP BY x.owner_id, x.month, x.category
ON CONFLICT (owner_id, expense_month, category) DO UPDATE SET expense_cents = EXCLUDED.expense_cents,
    expense_count = EXCLUDED.expense_count;

SELECT set_config('app.is_admin', 'false', true);
