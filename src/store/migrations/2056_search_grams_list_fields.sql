-- The list pages search fields the search index did not hold: a tenant's and a landlord contact's
-- phone, a property's second address line and postcode. Each ends its row's text when it is set
-- (a row without them keeps its text), so a row's pieces are those it had and those of the text
-- added: these are put in, and the counts of each owner that has such rows are counted again (the
-- triggers of the counts may have kept them).

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT tn.owner_id, tn.id, 'tenant', substr(lower(tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), '')), c.at + b.at + a.at, n.at), tn.full_name
FROM tenants tn
CROSS JOIN search_gram_steps c CROSS JOIN search_gram_steps b CROSS JOIN search_gram_steps a CROSS JOIN search_gram_steps n
WHERE (tn.phone <> '') AND c.step = 256 AND b.step = 16 AND a.step = 1 AND n.step = 0 AND c.at < length(lower(tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), '')))
    AND c.at + b.at < length(lower(tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), ''))) AND c.at + b.at + a.at + n.at - 1 <= length(lower(tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), '')))
GROUP BY tn.owner_id, tn.id, substr(lower(tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), '')), c.at + b.at + a.at, n.at), tn.full_name
ON CONFLICT DO NOTHING;

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT p.owner_id, p.id, 'property', substr(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), '')), c.at + b.at + a.at, n.at), p.address_line1
FROM properties p
CROSS JOIN search_gram_steps c CROSS JOIN search_gram_steps b CROSS JOIN search_gram_steps a CROSS JOIN search_gram_steps n
WHERE (p.address_line2 <> '' OR p.postcode <> '') AND c.step = 256 AND b.step = 16 AND a.step = 1 AND n.step = 0 AND c.at < length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), '')))
    AND c.at + b.at < length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), ''))) AND c.at + b.at + a.at + n.at - 1 <= length(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), '')))
GROUP BY p.owner_id, p.id, substr(lower(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), '')), c.at + b.at + a.at, n.at), p.address_line1
ON CONFLICT DO NOTHING;

INSERT INTO search_grams (owner_id, row_id, kind, gram, sort_key)
SELECT lc.owner_id, lc.id, 'contact', substr(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || COALESCE(' ' || NULLIF(lc.phone, ''), '')), c.at + b.at + a.at, n.at), lc.name
FROM landlord_contacts lc
CROSS JOIN search_gram_steps c CROSS JOIN search_gram_steps b CROSS JOIN search_gram_steps a CROSS JOIN search_gram_steps n
WHERE (lc.phone <> '') AND c.step = 256 AND b.step = 16 AND a.step = 1 AND n.step = 0 AND c.at < length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || COALESCE(' ' || NULLIF(lc.phone, ''), '')))
    AND c.at + b.at < length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || COALESCE(' ' || NULLIF(lc.phone, ''), ''))) AND c.at + b.at + a.at + n.at - 1 <= length(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || COALESCE(' ' || NULLIF(lc.phone, ''), '')))
GROUP BY lc.owner_id, lc.id, substr(lower(lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || COALESCE(' ' || NULLIF(lc.phone, ''), '')), c.at + b.at + a.at, n.at), lc.name
ON CONFLICT DO NOTHING;

INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams WHERE kind = 'tenant' AND owner_id IN (SELECT owner_id FROM tenants WHERE phone <> '')
GROUP BY owner_id, kind, gram
ON CONFLICT (owner_id, kind, gram) DO UPDATE SET holders = excluded.holders;

INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams WHERE kind = 'property' AND owner_id IN (SELECT owner_id FROM properties WHERE address_line2 <> '' OR postcode <> '')
GROUP BY owner_id, kind, gram
ON CONFLICT (owner_id, kind, gram) DO UPDATE SET holders = excluded.holders;

INSERT INTO search_gram_counts (owner_id, kind, gram, holders)
SELECT owner_id, kind, gram, COUNT(*) FROM search_grams WHERE kind = 'contact' AND owner_id IN (SELECT owner_id FROM landlord_contacts WHERE phone <> '')
GROUP BY owner_id, kind, gram
ON CONFLICT (owner_id, kind, gram) DO UPDATE SET holders = excluded.holders;
