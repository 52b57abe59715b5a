-- The platform's tenancy figures of the operator dashboard (properties, tenancies, tenancies in
-- force today, and the rent due over the next 30 days), kept from the changes of properties,
-- tenancies and rent schedules so that the page reads a few small rows instead of every tenancy of
-- the platform. Per slot (the first character of the owner's id, so that writers of different
-- accounts seldom wait on the same row): the counts, and the sum of every dated change of the two
-- figures that move with the calendar; per date and slot, the changes that take effect that day.
-- A figure today is the slot sums less the changes dated after today (a bounded read: only the
-- changes still to come). They hold no account's data: no row policies.
--
-- The changes: a tenancy counts as in force from the start and stops the day after its end. Its
-- rent due is, for each schedule row of its property, the row's weekly rent * 30 / 7 from the
-- row's date until the next row's date or 31 days after the tenancy's end, whichever comes first
-- (the dashboard counts tenancies that ended in the last 30 days). The slot of a tenancy's figures
-- is its owner's, of a property's count the owner's it was added with (the platform's sums are what
-- count).
--
-- As with the ledger's kept totals, each statement notes the differences it made (a statement on
-- tenancies: its tenancies' parts with the schedules as they stand; on rent_schedule: the parts of
-- its properties' schedules after the statement less those before it, with their tenancies), and
-- at commit the transaction's notes are summed and each row they touch is moved once, in key
-- order. The notes are never seen by another transaction.
CREATE TABLE IF NOT EXISTS platform_tenancy_totals (
    slot           TEXT NOT NULL PRIMARY KEY,
    properties     BIGINT NOT NULL DEFAULT 0,
    tenancies      BIGINT NOT NULL DEFAULT 0,
    active         BIGINT NOT NULL DEFAULT 0,
    rent_due_cents BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS platform_tenancy_days (
    change_date    DATE NOT NULL,
    slot           TEXT NOT NULL,
    active         BIGINT NOT NULL DEFAULT 0,
    rent_due_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (change_date, slot)
);

-- The differences a transaction made, until it commits: a row with no date for the slot's counts
-- and sums alone, a row with a date for a change taking effect that day (and the slot's sums).
-- Unlogged: a note outlives no transaction.
CREATE UNLOGGED TABLE IF NOT EXISTS platform_tenancy_changes (
    xact           BIGINT NOT NULL,
    slot           TEXT NOT NULL,
    change_date    DATE,
    properties     BIGINT NOT NULL DEFAULT 0,
    tenancies      BIGINT NOT NULL DEFAULT 0,
    active         BIGINT NOT NULL DEFAULT 0,
    rent_due_cents BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_platform_tenancy_changes_xact ON platform_tenancy_changes (xact);

-- The rows already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO platform_tenancy_totals (slot, properties, tenancies, active, rent_due_cents)
SELECT g.slot, SUM(g.pr), SUM(g.tn), SUM(g.a), SUM(g.c) FROM (
    SELECT left(owner_id::text, 1) AS slot, 1 AS pr, 0 AS tn, 0 AS a, 0::bigint AS c FROM properties
    UNION ALL
    SELECT left(owner_id::text, 1), 0, 1, CASE WHEN end_date IS NULL THEN 1 ELSE 0 END, 0 FROM tenancies
    UNION ALL
    SELECT left(t.owner_id::text, 1), 0, 0, 0, s.weekly_rent_cents::bigint * 30 / 7
    FROM tenancies t JOIN rent_schedule s ON s.property_id = t.property_id
    WHERE t.end_date IS NULL AND NOT EXISTS (
        SELECT 1 FROM rent_schedule n WHERE n.property_id = s.property_id AND n.effective_date > s.effective_date)) g
GROUP BY g.slot
ON CONFLICT (slot) DO NOTHING;

INSERT INTO platform_tenancy_days (change_date, slot, active, rent_due_cents)
SELECT x.d, x.slot, SUM(x.a), SUM(x.c) FROM (
    SELECT end_date + 1 AS d, left(owner_id::text, 1) AS slot, -1 AS a, 0::bigint AS c
    FROM tenancies WHERE end_date IS NOT NULL
    UNION ALL
    SELECT ev.d, p.slot, 0, ev.c FROM (
        SELECT left(t.owner_id::text, 1) AS slot, s.effective_date AS e, s.weekly_rent_cents::bigint * 30 / 7 AS v,
            LEAST((SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id
                AND n.effective_date > s.effective_date), t.end_date + 31) AS stop
        FROM tenancies t JOIN rent_schedule s ON s.property_id = t.property_id) p
    CROSS JOIN LATERAL (VALUES (p.e, p.v), (p.stop, -p.v)) ev(d, c)
    WHERE (p.stop IS NULL OR p.stop > p.e) AND ev.d IS NOT NULL) x
GROUP BY x.d, x.slot HAVING SUM(x.a) <> 0 OR SUM(x.c) <> 0
ON CONFLICT (change_date, slot) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

-- A note written after the transaction's notes were applied (constraints set immediate) is
-- applied at the next check.
CREATE OR REPLACE FUNCTION platform_tenancy_noted() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tb.platform_tenancy_notes_applied', '', true);
END $$;

-- The parts of tenancies (sign +1 for a tenancy that came, -1 for one that went; its owner, property
-- and end): counted, in force until the day after its end, and its rent with each schedule row of
-- its property as it stands.
CREATE OR REPLACE FUNCTION platform_tenancy_note_tenancies(sg INT[], ow UUID[], pr UUID[], en DATE[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF sg IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO platform_tenancy_changes (xact, slot, change_date, tenancies, active, rent_due_cents)
    SELECT txid_current(), g.slot, g.d, g.tn, g.a, g.c FROM (
        SELECT left(x.ow::text, 1) AS slot, x.d, SUM(x.tn) AS tn, SUM(x.a) AS a, SUM(x.c) AS c FROM (
            SELECT t.ow, NULL::date AS d, t.sg AS tn, t.sg AS a, 0::bigint AS c FROM unnest(sg, ow, pr, en) AS t(sg, ow, pr, en)
            UNION ALL
            SELECT t.ow, t.en + 1, 0, -t.sg, 0 FROM unnest(sg, ow, pr, en) AS t(sg, ow, pr, en) WHERE t.en IS NOT NULL
            UNION ALL
            SELECT p.ow, ev.d, 0, 0, ev.c FROM (
                SELECT t.sg, t.ow, s.effective_date AS e, s.weekly_rent_cents::bigint * 30 / 7 AS v,
                    LEAST((SELECT MIN(n.effective_date) FROM rent_schedule n WHERE n.property_id = s.property_id
                        AND n.effective_date > s.effective_date), t.en + 31) AS stop
                FROM unnest(sg, ow, pr, en) AS t(sg, ow, pr, en) JOIN rent_schedule s ON s.property_id = t.pr) p
            CROSS JOIN LATERAL (VALUES (p.e, p.sg * p.v), (p.stop, -p.sg * p.v)) ev(d, c)
            WHERE (p.stop IS NULL OR p.stop > p.e) AND ev.d IS NOT NULL) x
        GROUP BY 1, 2) g
    WHERE g.tn <> 0 OR g.a <> 0 OR g.c <> 0;
    PERFORM platform_tenancy_noted();
END $$;

-- The rent of the schedules of the given properties after a statement less before it, with each
-- of their tenancies: before is the rows as they stand, less those the statement wrote (ids), and
-- with those it took away (the old rows' properties, dates and rents).
CREATE OR REPLACE FUNCTION platform_tenancy_note_schedules(props UUID[], ids UUID[], opr UUID[], odt DATE[], ow BIGINT[])
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF props IS NULL THEN
        RETURN;
    END IF;
    WITH s AS (
        SELECT 1 AS sg, r.property_id AS pr, r.effective_date AS e, r.weekly_rent_cents::bigint * 30 / 7 AS v
        FROM rent_schedule r WHERE r.property_id = ANY (props)
        UNION ALL
        SELECT -1, r.property_id, r.effective_date, r.weekly_rent_cents::bigint * 30 / 7
        FROM rent_schedule r WHERE r.property_id = ANY (props) AND r.id <> ALL (COALESCE(ids, '{}'))
        UNION ALL
        SELECT -1, o.pr, o.e, o.w * 30 / 7 FROM unnest(opr, odt, ow) AS o(pr, e, w) WHERE o.pr IS NOT NULL
    ), sn AS (
        SELECT s.sg, s.pr, s.e, s.v, LEAD(s.e) OVER (PARTITION BY s.sg, s.pr ORDER BY s.e) AS n FROM s
    ), p AS (
        SELECT sn.sg, t.owner_id AS ow, sn.e, sn.v, LEAST(sn.n, t.end_date + 31) AS stop
        FROM sn JOIN tenancies t ON t.property_id = sn.pr
    )
    INSERT INTO platform_tenancy_changes (xact, slot, change_date, rent_due_cents)
    SELECT txid_current(), g.slot, g.d, g.c FROM (
        SELECT left(p.ow::text, 1) AS slot, ev.d, SUM(ev.c) AS c FROM p
        CROSS JOIN LATERAL (VALUES (p.e, p.sg * p.v), (p.stop, -p.sg * p.v)) ev(d, c)
        WHERE (p.stop IS NULL OR p.stop > p.e) AND ev.d IS NOT NULL
        GROUP BY 1, 2) g
    WHERE g.c <> 0;
    PERFORM platform_tenancy_noted();
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_tenancy_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    sg INT[];
    ow UUID[];
    pr UUID[];
    en DATE[];
BEGIN
    SELECT array_agg(1), array_agg(a.owner_id), array_agg(a.property_id), array_agg(a.end_date) INTO sg, ow, pr, en FROM added a;
    PERFORM platform_tenancy_note_tenancies(sg, ow, pr, en);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_tenancy_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    sg INT[];
    ow UUID[];
    pr UUID[];
    en DATE[];
BEGIN
    SELECT array_agg(-1), array_agg(r.owner_id), array_agg(r.property_id), array_agg(r.end_date) INTO sg, ow, pr, en FROM removed r;
    PERFORM platform_tenancy_note_tenancies(sg, ow, pr, en);
    RETURN NULL;
END $$;

-- An update counts only the rows whose owner, property or end changed: the new row in, the old one
-- out.
CREATE OR REPLACE FUNCTION platform_tenancy_tenancy_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    sg INT[];
    ow UUID[];
    pr UUID[];
    en DATE[];
BEGIN
    SELECT array_agg(c.sg), array_agg(c.owner_id), array_agg(c.property_id), array_agg(c.end_date) INTO sg, ow, pr, en FROM (
        SELECT 1 AS sg, n.owner_id, n.property_id, n.end_date FROM (
            SELECT owner_id, property_id, end_date FROM added EXCEPT ALL SELECT owner_id, property_id, end_date FROM removed) n
        UNION ALL
        SELECT -1, o.owner_id, o.property_id, o.end_date FROM (
            SELECT owner_id, property_id, end_date FROM removed EXCEPT ALL SELECT owner_id, property_id, end_date FROM added) o) c;
    PERFORM platform_tenancy_note_tenancies(sg, ow, pr, en);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_rent_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
    ids UUID[];
BEGIN
    SELECT array_agg(DISTINCT a.property_id), array_agg(a.id) INTO props, ids FROM added a;
    PERFORM platform_tenancy_note_schedules(props, ids, NULL, NULL, NULL);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_rent_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
    opr UUID[];
    odt DATE[];
    ow BIGINT[];
BEGIN
    SELECT array_agg(DISTINCT r.property_id) INTO props FROM removed r;
    SELECT array_agg(r.property_id), array_agg(r.effective_date), array_agg(r.weekly_rent_cents::bigint)
    INTO opr, odt, ow FROM removed r;
    PERFORM platform_tenancy_note_schedules(props, NULL, opr, odt, ow);
    RETURN NULL;
END $$;

-- An update counts only the rows whose property, date or rent changed.
CREATE OR REPLACE FUNCTION platform_tenancy_rent_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
    ids UUID[];
    opr UUID[];
    odt DATE[];
    ow BIGINT[];
BEGIN
    SELECT array_agg(n.id) INTO ids FROM (
        SELECT id, property_id, effective_date, weekly_rent_cents FROM added
        EXCEPT ALL SELECT id, property_id, effective_date, weekly_rent_cents FROM removed) n;
    SELECT array_agg(o.property_id), array_agg(o.effective_date), array_agg(o.weekly_rent_cents::bigint)
    INTO opr, odt, ow FROM (
        SELECT id, property_id, effective_date, weekly_rent_cents FROM removed
        EXCEPT ALL SELECT id, property_id, effective_date, weekly_rent_cents FROM added) o;
    IF ids IS NULL AND opr IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT array_agg(DISTINCT x.pr) INTO props FROM (
        SELECT a.property_id AS pr FROM added a WHERE a.id = ANY (COALESCE(ids, '{}'))
        UNION SELECT unnest(opr)) x;
    PERFORM platform_tenancy_note_schedules(props, ids, opr, odt, ow);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_property_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO platform_tenancy_changes (xact, slot, properties)
    SELECT txid_current(), left(a.owner_id::text, 1), COUNT(*) FROM added a GROUP BY 2;
    IF FOUND THEN
        PERFORM platform_tenancy_noted();
    END IF;
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION platform_tenancy_property_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO platform_tenancy_changes (xact, slot, properties)
    SELECT txid_current(), left(r.owner_id::text, 1), -COUNT(*) FROM removed r GROUP BY 2;
    IF FOUND THEN
        PERFORM platform_tenancy_noted();
    END IF;
    RETURN NULL;
END $$;

-- At commit, once per transaction (the first run takes every note of the transaction and marks it
-- done; the runs for its other notes see the mark and stop): the notes summed, each slot's row
-- moved once and then each date's, in key order.
CREATE OR REPLACE FUNCTION platform_tenancy_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    x BIGINT := txid_current();
BEGIN
    IF current_setting('tb.platform_tenancy_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.platform_tenancy_notes_applied', x::text, true);
    WITH taken AS (
        DELETE FROM platform_tenancy_changes c WHERE c.xact = x
        RETURNING c.slot, c.change_date, c.properties, c.tenancies, c.active, c.rent_due_cents
    ), totals AS (
        INSERT INTO platform_tenancy_totals AS k (slot, properties, tenancies, active, rent_due_cents)
        SELECT t.slot, SUM(t.properties), SUM(t.tenancies), SUM(t.active), SUM(t.rent_due_cents) FROM taken t
        GROUP BY t.slot
        HAVING SUM(t.properties) <> 0 OR SUM(t.tenancies) <> 0 OR SUM(t.active) <> 0 OR SUM(t.rent_due_cents) <> 0
        ORDER BY t.slot
        ON CONFLICT (slot) DO UPDATE SET properties = k.properties + excluded.properties,
            tenancies = k.tenancies + excluded.tenancies, active = k.active + excluded.active,
            rent_due_cents = k.rent_due_cents + excluded.rent_due_cents
        RETURNING 1
    )
    INSERT INTO platform_tenancy_days AS k (change_date, slot, active, rent_due_cents)
    SELECT t.change_date, t.slot, SUM(t.active), SUM(t.rent_due_cents) FROM taken t WHERE t.change_date IS NOT NULL
    GROUP BY t.change_date, t.slot HAVING SUM(t.active) <> 0 OR SUM(t.rent_due_cents) <> 0
    ORDER BY t.change_date, t.slot
    ON CONFLICT (change_date, slot) DO UPDATE SET active = k.active + excluded.active,
        rent_due_cents = k.rent_due_cents + excluded.rent_due_cents;
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS platform_tenancy_changes_apply ON platform_tenancy_changes;
CREATE CONSTRAINT TRIGGER platform_tenancy_changes_apply
AFTER INSERT ON platform_tenancy_changes DEFERRABLE INITIALLY DEFERRED
FOR EACH ROW EXECUTE FUNCTION platform_tenancy_apply();

DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_insert ON tenancies;
CREATE TRIGGER platform_tenancy_totals_tenancy_insert AFTER INSERT ON tenancies
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_tenancy_on_insert();
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_update ON tenancies;
CREATE TRIGGER platform_tenancy_totals_tenancy_update AFTER UPDATE ON tenancies
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_tenancy_on_update();
DROP TRIGGER IF EXISTS platform_tenancy_totals_tenancy_delete ON tenancies;
CREATE TRIGGER platform_tenancy_totals_tenancy_delete AFTER DELETE ON tenancies
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_tenancy_on_delete();

DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_insert ON rent_schedule;
CREATE TRIGGER platform_tenancy_totals_rent_insert AFTER INSERT ON rent_schedule
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_rent_on_insert();
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_update ON rent_schedule;
CREATE TRIGGER platform_tenancy_totals_rent_update AFTER UPDATE ON rent_schedule
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_rent_on_update();
DROP TRIGGER IF EXISTS platform_tenancy_totals_rent_delete ON rent_schedule;
CREATE TRIGGER platform_tenancy_totals_rent_delete AFTER DELETE ON rent_schedule
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_rent_on_delete();

DROP TRIGGER IF EXISTS platform_tenancy_totals_property_insert ON properties;
CREATE TRIGGER platform_tenancy_totals_property_insert AFTER INSERT ON properties
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_property_on_insert();
DROP TRIGGER IF EXISTS platform_tenancy_totals_property_delete ON properties;
CREATE TRIGGER platform_tenancy_totals_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION platform_tenancy_property_on_delete();
