-- The platform's ledger figures of the operator dashboard, kept from the ledger's changes so that
-- the page reads a few small rows instead of every bank line of the platform: per slot (the first
-- character of the owner's id, so that writers of different accounts seldom wait on the same row)
-- the number of lines, matched lines and ignored lines; and per date and slot the rent received,
-- each credit's amount once for each of its matches. Each statement that changes lines or matches
-- adds its difference once, summed from its transition tables, to the rows it touched (in key
-- order, so two statements never wait on each other's rows in opposite orders). They hold no
-- account's data: no row policies.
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

-- The lines a statement removed count -1 and those it added +1; an update's rows whose counted
-- columns did not change count neither way. Each statement is written for the transition tables
-- its event has. A deleted credit's received part is taken away before the row goes (below): by
-- the end of its statement the matches that its deletion cascades to are gone too.
CREATE OR REPLACE FUNCTION ledger_totals_transactions() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    counted CONSTANT text := 'owner_id, match_status';
    received CONSTANT text := 'id, owner_id, txn_date, amount_cents';
    d text;
    e text;
BEGIN
    -- d: the rows whose counted columns changed; e: the credits whose received part may have.
    IF TG_OP = 'INSERT' THEN
        d := format('SELECT 1 AS sign, %s FROM added', counted);
        e := format('SELECT 1 AS sign, %s FROM added WHERE amount_cents > 0', received);
    ELSIF TG_OP = 'DELETE' THEN
        d := format('SELECT -1 AS sign, %s FROM removed', counted);
        e := 'SELECT 1 AS sign, id, owner_id, txn_date, amount_cents FROM removed WHERE false';
    ELSE
        d := format('SELECT 1 AS sign, * FROM (SELECT %1$s FROM added EXCEPT ALL SELECT %1$s FROM removed) a '
                    'UNION ALL SELECT -1, * FROM (SELECT %1$s FROM removed EXCEPT ALL SELECT %1$s FROM added) r', counted);
        e := format('SELECT 1 AS sign, * FROM (SELECT %1$s FROM added WHERE amount_cents > 0 EXCEPT ALL '
                    'SELECT %1$s FROM removed WHERE amount_cents > 0) a UNION ALL SELECT -1, * FROM (SELECT %1$s FROM '
                    'removed WHERE amount_cents > 0 EXCEPT ALL SELECT %1$s FROM added WHERE amount_cents > 0) r', received);
    END IF;
    EXECUTE format($q$
        WITH d AS (%s), e AS (%s), s AS (
            SELECT left(d.owner_id::text, 1) AS slot, SUM(d.sign) AS lines,
                   COALESCE(SUM(d.sign) FILTER (WHERE d.match_status = 'matched'), 0) AS matched,
                   COALESCE(SUM(d.sign) FILTER (WHERE d.match_status = 'ignored'), 0) AS ignored
            FROM d GROUP BY 1),
        r AS (
            SELECT e.txn_date, left(e.owner_id::text, 1) AS slot,
                   SUM(e.sign * e.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE m.transaction_id = e.id)) AS cents
            FROM e GROUP BY 1, 2),
        kept AS (
            INSERT INTO ledger_status_totals AS k (slot, lines, matched, ignored)
            SELECT slot, lines, matched, ignored FROM s WHERE lines <> 0 OR matched <> 0 OR ignored <> 0 ORDER BY slot
            ON CONFLICT (slot) DO UPDATE SET lines = k.lines + excluded.lines, matched = k.matched + excluded.matched,
                ignored = k.ignored + excluded.ignored
            RETURNING 1)
        INSERT INTO ledger_received_days AS k (txn_date, slot, received_cents)
        SELECT txn_date, slot, cents FROM r WHERE cents <> 0 ORDER BY txn_date, slot
        ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = k.received_cents + excluded.received_cents
    $q$, d, e);
    RETURN NULL;
END $$;

-- A credit about to be deleted takes away its amount once for each of its matches (the matches
-- that go first have taken theirs away already, and those that its deletion cascades to find it gone).
CREATE OR REPLACE FUNCTION ledger_totals_received_before_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    n bigint;
BEGIN
    SELECT COUNT(*) INTO n FROM transaction_matches m WHERE m.transaction_id = old.id;
    IF n > 0 THEN
        INSERT INTO ledger_received_days AS k (txn_date, slot, received_cents)
        VALUES (old.txn_date, left(old.owner_id::text, 1), -old.amount_cents * n)
        ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = k.received_cents + excluded.received_cents;
    END IF;
    RETURN old;
END $$;

-- A match added counts its credit's amount once, a match removed takes it away.
CREATE OR REPLACE FUNCTION ledger_totals_matches() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    src text;
BEGIN
    IF TG_OP = 'INSERT' THEN
        src := 'SELECT 1 AS sign, transaction_id FROM added';
    ELSIF TG_OP = 'DELETE' THEN
        src := 'SELECT -1 AS sign, transaction_id FROM removed';
    ELSE
        src := 'SELECT 1 AS sign, transaction_id FROM added UNION ALL SELECT -1, transaction_id FROM removed';
    END IF;
    EXECUTE format($q$
        INSERT INTO ledger_received_days AS k (txn_date, slot, received_cents)
        SELECT g.txn_date, g.slot, g.cents FROM (
            SELECT t.txn_date, left(t.owner_id::text, 1) AS slot, SUM(d.sign * t.amount_cents) AS cents
            FROM (%s) d JOIN transactions t ON t.id = d.transaction_id
            WHERE t.amount_cents > 0 GROUP BY 1, 2) g
        WHERE g.cents <> 0 ORDER BY 1, 2
        ON CONFLICT (txn_date, slot) DO UPDATE SET received_cents = k.received_cents + excluded.received_cents
    $q$, src);
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS ledger_totals_txn_insert ON transactions;
CREATE TRIGGER ledger_totals_txn_insert AFTER INSERT ON transactions
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_transactions();
DROP TRIGGER IF EXISTS ledger_totals_txn_update ON transactions;
CREATE TRIGGER ledger_totals_txn_update AFTER UPDATE ON transactions
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_transactions();
DROP TRIGGER IF EXISTS ledger_totals_txn_delete ON transactions;
CREATE TRIGGER ledger_totals_txn_delete AFTER DELETE ON transactions
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_transactions();

DROP TRIGGER IF EXISTS ledger_totals_txn_received_delete ON transactions;
CREATE TRIGGER ledger_totals_txn_received_delete BEFORE DELETE ON transactions
    FOR EACH ROW WHEN (old.amount_cents > 0) EXECUTE FUNCTION ledger_totals_received_before_delete();

DROP TRIGGER IF EXISTS ledger_totals_match_insert ON transaction_matches;
CREATE TRIGGER ledger_totals_match_insert AFTER INSERT ON transaction_matches
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_matches();
DROP TRIGGER IF EXISTS ledger_totals_match_update ON transaction_matches;
CREATE TRIGGER ledger_totals_match_update AFTER UPDATE ON transaction_matches
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_matches();
DROP TRIGGER IF EXISTS ledger_totals_match_delete ON transaction_matches;
CREATE TRIGGER ledger_totals_match_delete AFTER DELETE ON transaction_matches
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION ledger_totals_matches();
