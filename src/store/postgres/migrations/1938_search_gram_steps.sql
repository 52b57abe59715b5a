-- The steps the search index counts a text's positions in (256, 16 and 1 at a time, and the
-- lengths 1 to 3 of a piece as step 0): a table the index's definition joins, so that the
-- definition, and each trigger made from it, names a table where it listed the steps' values.
CREATE TABLE IF NOT EXISTS search_gram_steps (
    step INTEGER NOT NULL,
    at   INTEGER NOT NULL,
    PRIMARY KEY (step, at)
);

INSERT INTO search_gram_steps (step, at)
SELECT 256, n * 256 FROM generate_series(0, 15) n
UNION ALL SELECT 16, n * 16 FROM generate_series(0, 15) n
UNION ALL SELECT 1, n + 1 FROM generate_series(0, 15) n
UNION ALL SELECT 0, n + 1 FROM generate_series(0, 2) n
ON CONFLICT DO NOTHING;
