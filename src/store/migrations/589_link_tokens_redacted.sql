-- Link tokens kept before every route with a token parameter was redacted where it is declared:
-- the page views of the links this site's router serves whose tokens were stored whole (the
-- confirmation, demo, directory, management-invitation, reference, referral and owner-portal
-- links) keep "[token]" in the token's place, a referring address that held one keeps only its
-- origin, and a sent mail's preview keeps no live link. Running it again changes nothing.

UPDATE page_views SET path = '/confirm/[token]' || CASE WHEN instr(substr(path, 10), '/') > 0 THEN substr(substr(path, 10), instr(substr(path, 10), '/')) ELSE '' END
WHERE substr(path, 1, 9) = '/confirm/' AND length(path) > 9 AND substr(path, 10, 1) <> '/' AND substr(path, 10, 7) <> '[token]';
UPDATE page_views SET path = '/demo/start/[token]' || CASE WHEN instr(substr(path, 13), '/') > 0 THEN substr(substr(path, 13), instr(substr(path, 13), '/')) ELSE '' END
WHERE substr(path, 1, 12) = '/demo/start/' AND length(path) > 12 AND substr(path, 13, 1) <> '/' AND substr(path, 13, 7) <> '[token]';
UPDATE page_views SET path = '/property-managers/enquiry-consent/[token]' || CASE WHEN instr(substr(path, 36), '/') > 0 THEN substr(substr(path, 36), instr(substr(path, 36), '/')) ELSE '' END
WHERE substr(path, 1, 35) = '/property-managers/enquiry-consent/' AND length(path) > 35 AND substr(path, 36, 1) <> '/' AND substr(path, 36, 7) <> '[token]';
UPDATE page_views SET path = '/property-managers/claim/verify/[token]' || CASE WHEN instr(substr(path, 33), '/') > 0 THEN substr(substr(path, 33), instr(substr(path, 33), '/')) ELSE '' END
WHERE substr(path, 1, 32) = '/property-managers/claim/verify/' AND length(path) > 32 AND substr(path, 33, 1) <> '/' AND substr(path, 33, 7) <> '[token]';
UPDATE page_views SET path = '/property-managers/unsub/[token]' || CASE WHEN instr(substr(path, 26), '/') > 0 THEN substr(substr(path, 26), instr(substr(path, 26), '/')) ELSE '' END
WHERE substr(path, 1, 25) = '/property-managers/unsub/' AND length(path) > 25 AND substr(path, 26, 1) <> '/' AND substr(path, 26, 7) <> '[token]';
UPDATE page_views SET path = '/property-managers/admin-remove/[token]' || CASE WHEN instr(substr(path, 33), '/') > 0 THEN substr(substr(path, 33), instr(substr(path, 33), '/')) ELSE '' END
WHERE substr(path, 1, 32) = '/property-managers/admin-remove/' AND length(path) > 32 AND substr(path, 33, 1) <> '/' AND substr(path, 33, 7) <> '[token]';
UPDATE page_views SET path = '/accept-management/[token]' || CASE WHEN instr(substr(path, 20), '/') > 0 THEN substr(substr(path, 20), instr(substr(path, 20), '/')) ELSE '' END
WHERE substr(path, 1, 19) = '/accept-management/' AND length(path) > 19 AND substr(path, 20, 1) <> '/' AND substr(path, 20, 7) <> '[token]';
UPDATE page_views SET path = '/reference/respond/[token]' || CASE WHEN instr(substr(path, 20), '/') > 0 THEN substr(substr(path, 20), instr(substr(path, 20), '/')) ELSE '' END
WHERE substr(path, 1, 19) = '/reference/respond/' AND length(path) > 19 AND substr(path, 20, 1) <> '/' AND substr(path, 20, 7) <> '[token]';
UPDATE page_views SET path = '/register/r/[token]' || CASE WHEN instr(substr(path, 13), '/') > 0 THEN substr(substr(path, 13), instr(substr(path, 13), '/')) ELSE '' END
WHERE substr(path, 1, 12) = '/register/r/' AND length(path) > 12 AND substr(path, 13, 1) <> '/' AND substr(path, 13, 7) <> '[token]';
UPDATE page_views SET path = substr(path, 1, instr(path, '/verify/') + 7) || '[token]'
WHERE substr(path, 1, 7) = '/owner/' AND instr(path, '/verify/') > 7 AND substr(path, instr(path, '/verify/') + 8) <> '' AND substr(path, instr(path, '/verify/') + 8) <> '[token]';
UPDATE page_views SET referer = substr(referer, 1, instr(referer, '://') + 2 + instr(substr(referer, instr(referer, '://') + 3) || '/', '/') - 1)
WHERE instr(referer, '://') > 0 AND (instr(referer, '/confirm/') > 0 OR instr(referer, '/demo/start/') > 0 OR instr(referer, '/property-managers/enquiry-consent/') > 0 OR instr(referer, '/property-managers/claim/verify/') > 0 OR instr(referer, '/property-managers/unsub/') > 0 OR instr(referer, '/property-managers/admin-remove/') > 0 OR instr(referer, '/accept-management/') > 0 OR instr(referer, '/reference/respond/') > 0 OR instr(referer, '/register/r/') > 0 OR instr(referer, '/owner/') > 0);
-- Without regular expressions a preview keeps its text up to its first link's origin marker.
UPDATE sent_emails SET body_preview = substr(body_preview, 1, instr(body_preview, '://') + 2) || '…'
WHERE instr(body_preview, '://') > 0 AND substr(body_preview, instr(body_preview, '://') + 3) <> '…';
