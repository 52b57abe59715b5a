-- The number of each owner's bank lines, kept beside the count of those waiting to be matched so
-- that the operator console's account page reads one row instead of counting the owner's lines
-- (400,000 index entries on a large ledger). An owner without a row has none.
--
-- The same per-statement triggers keep both counts (their functions are replaced here): a
-- statement moves each owner's row once, by the difference it made to either count, and only when
-- it made one. An import's batch writes the row once; matching or editing a line that stays with
-- its owner writes it only when its status leaves or reaches 'unmatched'.

ALTER TABLE owner_transaction_counts ADD COLUMN IF NOT EXISTS line_count BIGINT NOT NULL DEFAULT 0;

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_insert() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count, line_count)
    SELECT a.owner_id, COUNT(*) FILTER (WHERE a.match_status = 'unmatched'), COUNT(*)
    FROM added a GROUP BY a.owner_id ORDER BY a.owner_id
    ON CONFLICT (owner_id) DO UPDATE SET
        unmatched_count = owner_transaction_counts.unmatched_count + EXCLUDED.unmatched_count,
        line_count = owner_transaction_counts.line_count + EXCLUDED.line_count;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_delete() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE owner_transaction_counts c SET unmatched_count = c.unmatched_count - g.unmatched, line_count = c.line_count - g.n
    FROM (SELECT r.owner_id, COUNT(*) FILTER (WHERE r.match_status = 'unmatched') AS unmatched, COUNT(*) AS n
          FROM removed r GROUP BY r.owner_id) g
    WHERE c.owner_id = g.owner_id;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION owner_transaction_counts_on_update() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO owner_transaction_counts (owner_id, unmatched_count, line_count)
    SELECT g.owner_id, SUM(g.unmatched)::bigint, SUM(g.n)::bigint FROM (
        SELECT a.owner_id, CASE WHEN a.match_status = 'unmatched' THEN 1 ELSE 0 END AS unmatched, 1 AS n FROM after_rows a
        UNION ALL
        SELECT b.owner_id, CASE WHEN b.match_status = 'unmatched' THEN -1 ELSE 0 END, -1 FROM before_rows b) g
    GROUP BY g.owner_id HAVING SUM(g.unmatched) <> 0 OR SUM(g.n) <> 0 ORDER BY g.owner_id
    ON CONFLICT (owner_id) DO UPDATE SET
        unmatched_count = owner_transaction_counts.unmatched_count + EXCLUDED.unmatched_count,
        line_count = owner_transaction_counts.line_count + EXCLUDED.line_count;
    RETURN NULL;
END
$$;

-- The lines already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO owner_transaction_counts (owner_id, line_count)
SELECT tx.owner_id, COUNT(*) FROM transactions tx GROUP BY tx.owner_id
ON CONFLICT (owner_id) DO UPDATE SET line_count = EXCLUDED.line_count;

SELECT set_config('app.is_admin', 'false', true);
