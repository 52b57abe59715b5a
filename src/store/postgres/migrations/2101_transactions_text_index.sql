-- The bank lines' texts as the transactions list's search box reads them (description, reference,
-- particulars and code, joined by line breaks), by line and owner, with a trigram index by owner and
-- text. Row-level security keeps a test that is not leakproof, as ILIKE is, out of every index of a
-- table's rows, so the search's pattern is a policy of this table's own: the restrictive policy
-- below shows a read only the rows whose text holds the pattern of the setting app.text_search
-- (every row when it is not set), and a policy's test may use the index. The search sets the pattern
-- in its own read transaction. Kept by the upkeep generated from its entry in kept::TextIndexes()
-- (src/kept/kept.cpp), made after the numbered migrations; the runner fills the table when it makes
-- that upkeep for the first time.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE EXTENSION IF NOT EXISTS btree_gin;

CREATE TABLE IF NOT EXISTS transactions_text (
    id       UUID PRIMARY KEY,
    owner_id UUID NOT NULL,
    body     TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_transactions_text_owner_body ON transactions_text USING gin (owner_id, body gin_trgm_ops);

-- The search reads a page's few rows: never by parallel workers, whose start alone takes longer.
ALTER TABLE transactions_text SET (parallel_workers = 0);

ALTER TABLE transactions_text ENABLE ROW LEVEL SECURITY;

ALTER TABLE transactions_text FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS transactions_text_owner ON transactions_text;

CREATE POLICY transactions_text_owner ON transactions_text
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS transactions_text_admin ON transactions_text;

CREATE POLICY transactions_text_admin ON transactions_text
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

DROP POLICY IF EXISTS transactions_text_search ON transactions_text;

CREATE POLICY transactions_text_search ON transactions_text AS RESTRICTIVE FOR SELECT
    USING (body ILIKE (SELECT COALESCE(NULLIF(current_setting('app.text_search', true), ''), '%')) ESCAPE '!');
