-- The number of the owner's bank lines waiting to be matched (match_status 'unmatched'), kept so
-- that the home page reads one row instead of counting the owner's unmatched lines (14,000 index
-- entries on a 100,000-line ledger). An owner without a row has none.
--
-- The row is one per owner, so writers of one owner's lines queue on it from their change to their
-- commit. The triggers are per statement and read the statement's changed rows (transition
-- tables): a statement moves each owner's count once, by the difference it made, and only when it
-- made one. A bank import of 100,000 lines in batches of 250 writes the row 400 times, not 100,000
-- (each write of a row leaves a version that its own transaction cannot reclaim); matching,
-- categorising or ignoring one line writes it once; editing a line's text or amount does not
-- write it.

CREATE TABLE IF NOT EXISTS owner_transaction_counts (
    owner_id        UUID NOT NULL PRIMARY KEY REFERENCES owners(id) ON DELETE CASCADE,
    unmatched_count BIGINT NOT NULL DEFAULT 0
);

ALTER TABLE owner_transaction_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE owner_transaction_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS owner_transaction_counts_owner ON owner_transaction_counts;

CREATE POLICY owner_transaction_counts_owner ON owner_transaction_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS owner_transaction_counts_admin ON owner_transaction_counts;

CREATE POLICY owner_transaction_counts_admin ON owner_transaction_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count)
    SELECT a.owner_id, COUNT(*) FROM added a WHERE a.match_status = 'unmatched' GROUP BY a.owner_id ORDER BY a.owner_id
    ON CONFLICT (owner_id) DO UPDATE SET unmatched_count = owner_transaction_counts.unmatched_count + EXCLUDED.unmatched_count;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE owner_transaction_counts c SET unmatched_count = c.unmatched_count - g.n
    FROM (SELECT r.owner_id, COUNT(*) AS n FROM removed r WHERE r.match_status = 'unmatched' GROUP BY r.owner_id) g
    WHERE c.owner_id = g.owner_id;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count)
    SELECT g.owner_id, SUM(g.n)::bigint FROM (
        SELECT a.owner_id, 1 AS n FROM after_rows a WHERE a.match_status = 'unmatched'
        UNION ALL
        SELECT b.owner_id, -1 AS n FROM before_rows b WHERE b.match_status = 'unmatched') g
    GROUP BY g.owner_id HAVING SUM(g.n) <> 0 ORDER BY g.owner_id
    ON CONFLICT (owner_id) DO UPDATE SET unmatched_count = owner_transaction_counts.unmatched_count + EXCLUDED.unmatched_count;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS owner_transaction_counts_insert ON transactions;

CREATE TRIGGER owner_transaction_counts_insert
AFTER INSERT ON transactions REFERENCING NEW TABLE AS added
FOR EACH STATEMENT EXECUTE FUNCTION owner_transaction_counts_on_insert();

DROP TRIGGER IF EXISTS owner_transaction_counts_delete ON transactions;

CREATE TRIGGER owner_transaction_counts_delete
AFTER DELETE ON transactions REFERENCING OLD TABLE AS removed
FOR EACH STATEMENT EXECUTE FUNCTION owner_transaction_counts_on_delete();

DROP TRIGGER IF EXISTS owner_transaction_counts_update ON transactions;

CREATE TRIGGER owner_transaction_counts_update
AFTER UPDATE ON transactions REFERENCING OLD TABLE AS before_rows NEW TABLE AS after_rows
FOR EACH STATEMENT EXECUTE FUNCTION owner_transaction_counts_on_update();

-- The lines already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_transaction_counts (owner_id, unmatched_count)
SELECT tx.owner_id, COUNT(*) FROM transactions tx WHERE tx.match_status = 'unmatched' GROUP BY tx.owner_id
ON CONFLICT (owner_id) DO UPDATE SET unmatched_count = EXCLUDED.unmatched_count;

SELECT set_config('app.is_admin', 'false', true);
