-- The platform's ledger figures of the operator dashboard, kept from the ledger's changes so that
-- the page reads a few small rows instead of every bank line of the platform: per slot (the first
-- character of the owner's id, so that writers of different accounts seldom wait on the same row)
-- the number of lines, matched lines and ignored lines; and per date and slot the rent received,
-- each credit's amount once for each of its matches. They hold no account's data: no row policies.
--
-- A transaction may write thousands of lines one statement at a time (a bank import, the account
-- purge): moved statement by statement, a slot's row would get a version per statement that the
-- transaction itself cannot reclaim, and each later move would walk them all. So each statement
-- notes the difference it made (summed from its transition tables; an update's rows whose counted
-- columns did not change count neither way), and at commit the transaction's notes are summed and
-- each row they touch is moved once, in key order (two transactions never wait on each other's
-- rows in opposite orders). The notes are never seen by another transaction.
CREATE TABLE IF NOT EXISTS ledger_status_totals (
    slot    TEXT NOT NULL PRIMARY KEY,
    lines   BIGINT NOT NULL DEFAULT 0,
    matched BIGINT NOT NULL DEFAULT 0,
    ignored BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS ledger_received_days (
    txn_date       DATE NOT NULL,
    slot           TEXT NOT NULL,
    received_cents BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (txn_date, slot)
);

-- The lines already there, read past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO ledger_status_totals (slot, lines, matched, ignored)
SELECT left(owner_id::text, 1), COUNT(*), COUNT(*) FILTER (WHERE match_status = 'matched'),
       COUNT(*) FILTER (WHERE match_status = 'ignored')
FROM transactions GROUP BY 1
ON CONFLICT (slot) DO NOTHING;

INSERT INTO ledger_received_days (txn_date, slot, received_cents)
SELECT t.txn_date, left(t.owner_id::text, 1), SUM(t.amount_cents)
FROM transactions t JOIN transaction_matches m ON m.transaction_id = t.id
WHERE t.amount_cents > 0 GROUP BY 1, 2
ON CONFLICT (txn_date, slot) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

-- The differences a transaction made, until it commits: a row with no date for the line counts
-- of a slot, a row with a date for the rent received of that date and slot. Unlogged: a note
-- outlives no transaction.
CREATE UNLOGGED TABLE IF NOT EXISTS ledger_totals_changes (
    xact           BIGINT NOT NULL,
    slot           TEXT NOT NULL,
    txn_date       DATE,
    lines          BIGINT NOT NULL DEFAULT 0,
    matched        BIGINT NOT NULL DEFAULT 0,
    ignored        BIGINT NOT NULL DEFAULT 0,
    received_cents BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_ledger_totals_changes_xact ON ledger_totals_changes (xact);

-- A note written after the transaction's notes were applied (constraints set immediate) is
-- applied at the next check.
CREATE OR REPLACE FUNCTION ledger_totals_noted() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tb.ledger_notes_applied', '', true);
END $$;

CREATE OR REPLACE FUNCTION ledger_totals_txn_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, lines, matched, ignored)
    SELECT txid_current(), left(a.owner_id::text, 1), COUNT(*), COUNT(*) FILTER (WHERE a.match_status = 'matched'),
           COUNT(*) FILTER (WHERE a.match_status = 'ignored')
    FROM added a GROUP BY 2;
    INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
    SELECT txid_current(), g.slot, g.txn_date, g.cents FROM (
        SELECT a.txn_date, left(a.owner_id::text, 1) AS slot,
               SUM(a.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = a.id)) AS cents
        FROM added a WHERE a.amount_cents > 0 GROUP BY 1, 2) g
    WHERE g.cents <> 0;
    PERFORM ledger_totals_noted();
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION ledger_totals_txn_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, lines, matched, ignored)
    SELECT txid_current(), left(r.owner_id::text, 1), -COUNT(*), -COUNT(*) FILTER (WHERE r.match_status = 'matched'),
           -COUNT(*) FILTER (WHERE r.match_status = 'ignored')
    FROM removed r GROUP BY 2;
    PERFORM ledger_totals_noted();
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION ledger_totals_txn_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, lines, matched, ignored)
    SELECT txid_current(), g.slot, SUM(g.sign), COALESCE(SUM(g.sign) FILTER (WHERE g.match_status = 'matched'), 0),
           COALESCE(SUM(g.sign) FILTER (WHERE g.match_status = 'ignored'), 0)
    FROM (SELECT 1 AS sign, left(c.owner_id::text, 1) AS slot, c.match_status FROM (
              SELECT owner_id, match_status FROM added EXCEPT ALL SELECT owner_id, match_status FROM removed) c
          UNION ALL
          SELECT -1, left(c.owner_id::text, 1), c.match_status FROM (
              SELECT owner_id, match_status FROM removed EXCEPT ALL SELECT owner_id, match_status FROM added) c) g
    GROUP BY 2;
    -- The credits whose id, account, date or amount changed: the old row's part away, the new one's in.
    INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
    SELECT txid_current(), g.slot, g.txn_date, g.cents FROM (
        SELECT c.txn_date, left(c.owner_id::text, 1) AS slot,
               SUM(c.sign * c.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = c.id)) AS cents
        FROM (SELECT 1 AS sign, * FROM (
                  SELECT id, owner_id, txn_date, amount_cents FROM added WHERE amount_cents > 0
                  EXCEPT ALL SELECT id, owner_id, txn_date, amount_cents FROM removed WHERE amount_cents > 0) n
              UNION ALL
              SELECT -1, * FROM (
                  SELECT id, owner_id, txn_date, amount_cents FROM removed WHERE amount_cents > 0
                  EXCEPT ALL SELECT id, owner_id, txn_date, amount_cents FROM added WHERE amount_cents > 0) o) c
        GROUP BY 1, 2) g
    WHERE g.cents <> 0;
    PERFORM ledger_totals_noted();
    RETURN NULL;
END $$;

-- A credit about to be deleted takes away its amount once for each of its matches (the matches
-- that go first have taken theirs away already, and those that its deletion cascades to find it
-- gone).
CREATE OR REPLACE FUNCTION ledger_totals_received_before_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    n bigint;
BEGIN
    SELECT COUNT(*) INTO n FROM transaction_matches m WHERE m.transaction_id = old.id;
    IF n > 0 THEN
        INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
        VALUES (txid_current(), left(old.owner_id::text, 1), old.txn_date, -old.amount_cents * n);
        PERFORM ledger_totals_noted();
    END IF;
    RETURN old;
END $$;

-- A match added counts its credit's amount once, a match removed takes it away.
CREATE OR REPLACE FUNCTION ledger_totals_match_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
    SELECT txid_current(), left(t.owner_id::text, 1), t.txn_date, SUM(t.amount_cents)
    FROM added a JOIN transactions t ON t.id = a.transaction_id WHERE t.amount_cents > 0 GROUP BY 2, 3;
    IF FOUND THEN
        PERFORM ledger_totals_noted();
    END IF;
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION ledger_totals_match_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
    SELECT txid_current(), left(t.owner_id::text, 1), t.txn_date, -SUM(t.amount_cents)
    FROM removed r JOIN transactions t ON t.id = r.transaction_id WHERE t.amount_cents > 0 GROUP BY 2, 3;
    IF FOUND THEN
        PERFORM ledger_totals_noted();
    END IF;
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION ledger_totals_match_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ledger_totals_changes (xact, slot, txn_date, received_cents)
    SELECT txid_current(), g.slot, g.txn_date, g.cents FROM (
        SELECT t.txn_date, left(t.owner_id::text, 1) AS slot, SUM(d.sign * t.amount_cents) AS cents
        FROM (SELECT 1 AS sign, transaction_id FROM added UNION ALL SELECT -1, transaction_id FROM removed) d
        JOIN transactions t ON t.id = d.transaction_id WHERE t.amount_cents > 0 GROUP BY 1, 2) g
    WHERE g.cents <> 0;
    IF FOUND THEN
        PERFORM ledger_totals_noted();
    END IF;
    RETURN NULL;
END $$;

-- At commit, once per transaction (the first run takes every note of the transaction and marks it
-- done; the runs for its other notes see the mark and stop): the notes summed, and each slot's and
-- each date's row moved once.
CREATE OR REPLACE FUNCTION ledger_totals_apply() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    x BIGINT := txid_current();
BEGIN
    IF current_setting('tb.ledger_notes_applied', true) = x::text THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('tb.ledger_notes_applied', x::text, true);
    WITH taken AS (
        DELETE FROM ledger_totals_changes c WHERE c.xact = x
        RETURNING c.slot, c.txn_date, c.lines, c.matched, c.ignored, c.received_cents
    ), counts AS (
        INSERT INTO ledger_status_totals AS k (slot, lines, matched, ignored)
        SELECT t.slot, SUM(t.lines), SUM(t.matched), SUM(t.ignored) FROM taken t WHERE t.txn_date IS NULL
        GROUP BY t.slot HAVING SUM(t.lines) <> 0 OR SUM(t.matched) <> 0 OR SUM(t.ignored) <> 0 ORDER BY t.slot
        ON CONFLICT (slot) DO UPDATE SET lines = k.lines + excluded.lines, matched = k.matched + excluded.matched,
            ignored = k.ignored + excluded.ignored
        RETURNING 1
    )
    INSERT INTO ledger_received_days AS k (txn_date, slot, received_cents)
    SELECT t.txn_date, t.slot, SUM(t.received_cents) FROM taken t WHERE t.txn_date IS NOT NULL
    GROUP BY t.txn_date, t.slot HAVING SUM(t.received_cents) <> 0 ORDER BY t.txn_date, t.slot
    ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = k.received_cents + excluded.received_cents;
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS ledger_totals_changes_apply ON ledger_totals_changes;
CREATE CONSTRAINT TRIGGER ledger_totals_changes_apply
AFTER INSERT ON ledger_totals_changes DEFERRABLE INITIALLY DEFERRED
FOR EACH ROW EXECUTE FUNCTION ledger_totals_apply();

DROP TRIGGER IF EXISTS ledger_totals_txn_insert ON transactions;
CREATE TRIGGER ledger_totals_txn_insert AFTER INSERT ON transactions
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_txn_on_insert();
DROP TRIGGER IF EXISTS ledger_totals_txn_update ON transactions;
CREATE TRIGGER ledger_totals_txn_update AFTER UPDATE ON transactions
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_txn_on_update();
DROP TRIGGER IF EXISTS ledger_totals_txn_delete ON transactions;
CREATE TRIGGER ledger_totals_txn_delete AFTER DELETE ON transactions
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_txn_on_delete();
DROP TRIGGER IF EXISTS ledger_totals_txn_received_delete ON transactions;
CREATE TRIGGER ledger_totals_txn_received_delete BEFORE DELETE ON transactions
    FOR EACH ROW WHEN (old.amount_cents > 0) EXECUTE FUNCTION ledger_totals_received_before_delete();

DROP TRIGGER IF EXISTS ledger_totals_match_insert ON transaction_matches;
CREATE TRIGGER ledger_totals_match_insert AFTER INSERT ON transaction_matches
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_match_on_insert();
DROP TRIGGER IF EXISTS ledger_totals_match_update ON transaction_matches;
CREATE TRIGGER ledger_totals_match_update AFTER UPDATE ON transaction_matches
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_match_on_update();
DROP TRIGGER IF EXISTS ledger_totals_match_delete ON transaction_matches;
CREATE TRIGGER ledger_totals_match_delete AFTER DELETE ON transaction_matches
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_match_on_delete();
