-- Link tokens kept before every route with a token parameter was redacted where it is declared:
-- the page views of the links this site's router serves whose tokens were stored whole (the
-- confirmation, demo, directory, management-invitation, reference, referral and owner-portal
-- links) keep "[token]" in the token's place, a referring address that held one keeps only its
-- origin, and a sent mail's preview keeps no live link. Running it again changes nothing.

UPDATE page_views SET path = regexp_replace(path, '^/confirm/[^/]+', '/confirm/[token]')
WHERE path ~ '^/confirm/[^/]' AND path NOT LIKE '/confirm/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/demo/start/[^/]+', '/demo/start/[token]')
WHERE path ~ '^/demo/start/[^/]' AND path NOT LIKE '/demo/start/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/property-managers/enquiry-consent/[^/]+', '/property-managers/enquiry-consent/[token]')
WHERE path ~ '^/property-managers/enquiry-consent/[^/]' AND path NOT LIKE '/property-managers/enquiry-consent/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/property-managers/claim/verify/[^/]+', '/property-managers/claim/verify/[token]')
WHERE path ~ '^/property-managers/claim/verify/[^/]' AND path NOT LIKE '/property-managers/claim/verify/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/property-managers/unsub/[^/]+', '/property-managers/unsub/[token]')
WHERE path ~ '^/property-managers/unsub/[^/]' AND path NOT LIKE '/property-managers/unsub/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/property-managers/admin-remove/[^/]+', '/property-managers/admin-remove/[token]')
WHERE path ~ '^/property-managers/admin-remove/[^/]' AND path NOT LIKE '/property-managers/admin-remove/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/accept-management/[^/]+', '/accept-management/[token]')
WHERE path ~ '^/accept-management/[^/]' AND path NOT LIKE '/accept-management/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/reference/respond/[^/]+', '/reference/respond/[token]')
WHERE path ~ '^/reference/respond/[^/]' AND path NOT LIKE '/reference/respond/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/register/r/[^/]+', '/register/r/[token]')
WHERE path ~ '^/register/r/[^/]' AND path NOT LIKE '/register/r/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^(/owner/[^/]+/verify/)[^/]+', '\1[token]')
WHERE path ~ '^/owner/[^/]+/verify/[^/]' AND path !~ '^/owner/[^/]+/verify/\[token\]';
UPDATE page_views SET referer = regexp_replace(referer, '^([a-zA-Z][a-zA-Z0-9+.-]*://[^/]*).*$', '\1')
WHERE referer ~ '^[a-zA-Z][a-zA-Z0-9+.-]*://' AND (strpos(referer, '/confirm/') > 0 OR strpos(referer, '/demo/start/') > 0 OR strpos(referer, '/property-managers/enquiry-consent/') > 0 OR strpos(referer, '/property-managers/claim/verify/') > 0 OR strpos(referer, '/property-managers/unsub/') > 0 OR strpos(referer, '/property-managers/admin-remove/') > 0 OR strpos(referer, '/accept-management/') > 0 OR strpos(referer, '/reference/respond/') > 0 OR strpos(referer, '/register/r/') > 0 OR strpos(referer, '/owner/') > 0);
UPDATE sent_emails SET body_preview = regexp_replace(body_preview, '(://[^/?#[:space:]"''<>)\]]*)[/?#][^[:space:]"''<>)\]]*', '\1/…', 'g')
WHERE body_preview ~ '://[^/?#[:space:]"''<>)\]]*[/?#](?!…)';
