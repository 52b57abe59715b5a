-- Each account's address and name as the operator's account search reads them: one lower-cased
-- text, the address, a line break, the name; a generated column, so never out of step with the
-- two. Its trigram index serves the search's LIKE '%text%' and replaces the earlier trigram
-- indexes of the address, the name and the two together.
ALTER TABLE owners ADD COLUMN IF NOT EXISTS search_text TEXT
    GENERATED ALWAYS AS (lower(email || E'\n' || COALESCE(full_name, ''))) STORED;
DROP INDEX IF EXISTS idx_owners_search_trgm;
DROP INDEX IF EXISTS idx_owners_email_trgm;
DROP INDEX IF EXISTS idx_owners_full_name_trgm;
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS idx_owners_search_text_trgm ON owners USING gin (search_text gin_trgm_ops);
