-- A property is found in the search index by its suburb too: its pieces are those of its address,
-- suburb and city ("address, suburb, city"), as the tribunal's case search matches them; the
-- address and city alone are a part of that text, so the other boxes find what they found.

DELETE FROM search_grams WHERE kind = 'property';

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT p.owner_id, p.id, 'property', substr(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city), c.at + b.at + a.at, n.at), p.address_line1
FROM properties p
CROSS JOIN search_gram_steps c CROSS JOIN search_gram_steps b CROSS JOIN search_gram_steps a CROSS JOIN search_gram_steps n
WHERE c.step = 256 AND b.step = 16 AND a.step = 1 AND n.step = 0 AND c.at < length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city))
    AND c.at + b.at < length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city)) AND c.at + b.at + a.at + n.at - 1 <= length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city))
GROUP BY p.owner_id, p.id, substr(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city), c.at + b.at + a.at, n.at), p.address_line1;

-- Their counts as they are now (the triggers of the counts may have kept them).
DELETE FROM search_gram_counts WHERE kind = 'property';
INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams WHERE kind = 'property' GROUP BY owner_id, kind, gram
ON CONFLICT (owner_id, kind, gram) DO UPDATE SET holders = excluded.holders;
