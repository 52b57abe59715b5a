-- The search index holds the landlord contacts (name, company and e-mail address) and the
-- tradespeople (name, company and trade) too, for the manager's contact search and the
-- tradesperson search: their rows already there, and their counts.

-- Read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT lc.owner_id, lc.id, 'contact', substr(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '')), c.column1 + b.column1 + a.column1, n.column1), lc.name
FROM landlord_contacts lc
CROSS JOIN (VALUES (0), (256), (512), (768), (1024), (1280), (1536), (1792), (2048), (2304), (2560), (2816), (3072), (3328), (3584), (3840)) c
CROSS JOIN (VALUES (0), (16), (32), (48), (64), (80), (96), (112), (128), (144), (160), (176), (192), (208), (224), (240)) b
CROSS JOIN (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15), (16)) a
CROSS JOIN (VALUES (1), (2), (3)) n
WHERE c.column1 < length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, ''))) AND c.column1 + b.column1 < length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '')))
    AND c.column1 + b.column1 + a.column1 + n.column1 - 1 <= length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '')))
GROUP BY lc.owner_id, lc.id, substr(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '')), c.column1 + b.column1 + a.column1, n.column1), lc.name
UNION ALL
SELECT td.owner_id, td.id, 'tradie', substr(lower(td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type), c.column1 + b.column1 + a.column1, n.column1), td.full_name
FROM tradies td
CROSS JOIN (VALUES (0), (256), (512), (768), (1024), (1280), (1536), (1792), (2048), (2304), (2560), (2816), (3072), (3328), (3584), (3840)) c
CROSS JOIN (VALUES (0), (16), (32), (48), (64), (80), (96), (112), (128), (144), (160), (176), (192), (208), (224), (240)) b
CROSS JOIN (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15), (16)) a
CROSS JOIN (VALUES (1), (2), (3)) n
WHERE c.column1 < length(lower(td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type)) AND c.column1 + b.column1 < length(lower(td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type))
    AND c.column1 + b.column1 + a.column1 + n.column1 - 1 <= length(lower(td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type))
GROUP BY td.owner_id, td.id, substr(lower(td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type), c.column1 + b.column1 + a.column1, n.column1), td.full_name;

-- Their counts as they are (the triggers of the counts, made with the index, may have kept them).
INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams WHERE kind IN ('contact', 'tradie') GROUP BY owner_id, kind, gram
ON CONFLICT (owner_id, kind, gram) DO UPDATE SET holders = excluded.holders;

SELECT set_config('app.is_admin', 'false', true);
