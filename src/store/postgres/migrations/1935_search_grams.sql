-- The search boxes' index of an account's tenants and properties: each row's distinct pieces of one,
-- two and three characters of its searched text (a tenant's name and e-mail address, a property's
-- address and city), lower-cased, with the key the box shows them in. A search reads one piece's
-- rows in the order shown, so a text few rows hold reads those few, and one most hold stops at the
-- answer's limit; search_gram_counts says how many rows hold each piece, so that a longer text is
-- read by the piece fewest rows hold. Both are kept from their registry entries (src/kept/kept.cpp):
-- the triggers are made by the build.
CREATE TABLE IF NOT EXISTS search_grams (
    owner_id UUID NOT NULL,
    kind     TEXT NOT NULL,
    gram     TEXT NOT NULL,
    sort_key TEXT NOT NULL,
    row_id   UUID NOT NULL,
    PRIMARY KEY (owner_id, kind, gram, sort_key, row_id)
);

-- An owner's pieces of a row, taken away and put again when its text changes.
CREATE UNIQUE INDEX IF NOT EXISTS idx_search_grams_row ON search_grams (owner_id, row_id, kind, gram);

CREATE TABLE IF NOT EXISTS search_gram_counts (
    owner_id UUID NOT NULL,
    kind     TEXT NOT NULL,
    gram     TEXT NOT NULL,
    holders  BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (owner_id, kind, gram)
);

ALTER TABLE search_grams ENABLE ROW LEVEL SECURITY;

ALTER TABLE search_grams FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS search_grams_owner ON search_grams;

CREATE POLICY search_grams_owner ON search_grams
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS search_grams_admin ON search_grams;

CREATE POLICY search_grams_admin ON search_grams
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

ALTER TABLE search_gram_counts ENABLE ROW LEVEL SECURITY;

ALTER TABLE search_gram_counts FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS search_gram_counts_owner ON search_gram_counts;

CREATE POLICY search_gram_counts_owner ON search_gram_counts
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS search_gram_counts_admin ON search_gram_counts;

CREATE POLICY search_gram_counts_admin ON search_gram_counts
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT tn.owner_id, tn.id, 'tenant', substr(lower(tn.full_name || ' ' || COALESCE(tn.email, '')), c.column1 + b.column1 + a.column1, n.column1), tn.full_name
FROM tenants tn
CROSS JOIN (VALUES (0), (256), (512), (768), (1024), (1280), (1536), (1792), (2048), (2304), (2560), (2816), (3072), (3328), (3584), (3840)) c
CROSS JOIN (VALUES (0), (16), (32), (48), (64), (80), (96), (112), (128), (144), (160), (176), (192), (208), (224), (240)) b
CROSS JOIN (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15), (16)) a
CROSS JOIN (VALUES (1), (2), (3)) n
WHERE c.column1 < length(lower(tn.full_name || ' ' || COALESCE(tn.email, ''))) AND c.column1 + b.column1 < length(lower(tn.full_name || ' ' || COALESCE(tn.email, '')))
    AND c.column1 + b.column1 + a.column1 + n.column1 - 1 <= length(lower(tn.full_name || ' ' || COALESCE(tn.email, '')))
GROUP BY tn.owner_id, tn.id, substr(lower(tn.full_name || ' ' || COALESCE(tn.email, '')), c.column1 + b.column1 + a.column1, n.column1), tn.full_name
UNION ALL
SELECT p.owner_id, p.id, 'property', substr(lower(p.address_line1 || ', ' || p.city), c.column1 + b.column1 + a.column1, n.column1), p.address_line1
FROM properties p
CROSS JOIN (VALUES (0), (256), (512), (768), (1024), (1280), (1536), (1792), (2048), (2304), (2560), (2816), (3072), (3328), (3584), (3840)) c
CROSS JOIN (VALUES (0), (16), (32), (48), (64), (80), (96), (112), (128), (144), (160), (176), (192), (208), (224), (240)) b
CROSS JOIN (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15), (16)) a
CROSS JOIN (VALUES (1), (2), (3)) n
WHERE c.column1 < length(lower(p.address_line1 || ', ' || p.city)) AND c.column1 + b.column1 < length(lower(p.address_line1 || ', ' || p.city))
    AND c.column1 + b.column1 + a.column1 + n.column1 - 1 <= length(lower(p.address_line1 || ', ' || p.city))
GROUP BY p.owner_id, p.id, substr(lower(p.address_line1 || ', ' || p.city), c.column1 + b.column1 + a.column1, n.column1), p.address_line1;

INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams GROUP BY owner_id, kind, gram;

SELECT set_config('app.is_admin', 'false', true);
