-- The communications log: one property's entries newest first (the log filtered by a property reads
-- them in order and stops at its page), one tenant's entries (the search by tenant name), and a
-- trigram index of the entries' text for its search.
--
-- crm_log_text('"text"') takes the text as SQLite's full-text table of the same name takes it (an
-- FTS5 phrase: in double quotes, its own double quotes doubled) and gives the ids of the entries
-- whose body holds the text in any letter case, as typed (LIKE's wildcards taken literally). Written
-- in SQL, not strict and stable, it is inlined into the calling statement, so the body's match is
-- served by the trigram index; it runs as the caller, under the table's row-level security.

CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE INDEX IF NOT EXISTS idx_crm_log_owner_property ON crm_log (owner_id, property_id, logged_at DESC);

CREATE INDEX IF NOT EXISTS idx_crm_log_owner_tenant ON crm_log (owner_id, tenant_id);

CREATE INDEX IF NOT EXISTS idx_crm_log_body_trgm ON crm_log USING gin (body gin_trgm_ops);

CREATE OR REPLACE FUNCTION crm_log_text(phrase TEXT) RETURNS TABLE (id UUID)
LANGUAGE sql STABLE AS $$
    SELECT c.id FROM crm_log c
    WHERE c.body ILIKE '%' || replace(replace(replace(replace(substr(phrase, 2, length(phrase) - 2), '""', '"'),
                                                      '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;
