-- Page views recorded before link tokens were redacted: each token segment of a link's path
-- becomes "[token]" (the invitation's code and its prefill token both), as the writer now stores
-- them, and a referring address that held such a link keeps only its origin. Running it again
-- changes nothing.

UPDATE page_views SET path = regexp_replace(path, '^/reset-password/[^/]+', '/reset-password/[token]')
WHERE path ~ '^/reset-password/[^/]' AND path NOT LIKE '/reset-password/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/login/2fa/recover/verify/[^/]+', '/login/2fa/recover/verify/[token]')
WHERE path ~ '^/login/2fa/recover/verify/[^/]' AND path NOT LIKE '/login/2fa/recover/verify/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/verify-email/[^/]+', '/verify-email/[token]')
WHERE path ~ '^/verify-email/[^/]' AND path NOT LIKE '/verify-email/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/activate/[^/]+', '/activate/[token]')
WHERE path ~ '^/activate/[^/]' AND path NOT LIKE '/activate/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/invite/[^/]+', '/invite/[token]')
WHERE path ~ '^/invite/[^/]' AND path NOT LIKE '/invite/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/register/prefill/[^/]+', '/register/prefill/[token]')
WHERE path ~ '^/register/prefill/[^/]' AND path NOT LIKE '/register/prefill/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/esign/[^/]+', '/esign/[token]')
WHERE path ~ '^/esign/[^/]' AND path NOT LIKE '/esign/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/i/[^/]+', '/i/[token]')
WHERE path ~ '^/i/[^/]' AND path NOT LIKE '/i/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/bond-refund/[^/]+', '/bond-refund/[token]')
WHERE path ~ '^/bond-refund/[^/]' AND path NOT LIKE '/bond-refund/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/transfer/[^/]+', '/transfer/[token]')
WHERE path ~ '^/transfer/[^/]' AND path NOT LIKE '/transfer/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/share/[^/]+', '/share/[token]')
WHERE path ~ '^/share/[^/]' AND path NOT LIKE '/share/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/unsub/[^/]+', '/unsub/[token]')
WHERE path ~ '^/unsub/[^/]' AND path NOT LIKE '/unsub/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/notifications/unsubscribe/[^/]+', '/notifications/unsubscribe/[token]')
WHERE path ~ '^/notifications/unsubscribe/[^/]' AND path NOT LIKE '/notifications/unsubscribe/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/payment-notifications/unsubscribe/[^/]+', '/payment-notifications/unsubscribe/[token]')
WHERE path ~ '^/payment-notifications/unsubscribe/[^/]' AND path NOT LIKE '/payment-notifications/unsubscribe/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/receipt-pref/[^/]+', '/receipt-pref/[token]')
WHERE path ~ '^/receipt-pref/[^/]' AND path NOT LIKE '/receipt-pref/[token]%';
UPDATE page_views SET path = regexp_replace(path, '^/invite/\[token\]/[^/]+', '/invite/[token]/[token]')
WHERE path ~ '^/invite/\[token\]/[^/]' AND path NOT LIKE '/invite/[token]/[token]%';
UPDATE page_views SET referer = regexp_replace(referer, '^([a-zA-Z][a-zA-Z0-9+.-]*://[^/]*).*$', '\1')
WHERE referer ~ '^[a-zA-Z][a-zA-Z0-9+.-]*://' AND (strpos(referer, '/reset-password/') > 0 OR strpos(referer, '/login/2fa/recover/verify/') > 0 OR strpos(referer, '/verify-email/') > 0 OR strpos(referer, '/activate/') > 0 OR strpos(referer, '/invite/') > 0 OR strpos(referer, '/register/prefill/') > 0 OR strpos(referer, '/esign/') > 0 OR strpos(referer, '/i/') > 0 OR strpos(referer, '/bond-refund/') > 0 OR strpos(referer, '/transfer/') > 0 OR strpos(referer, '/share/') > 0 OR strpos(referer, '/unsub/') > 0 OR strpos(referer, '/notifications/unsubscribe/') > 0 OR strpos(referer, '/payment-notifications/unsubscribe/') > 0 OR strpos(referer, '/receipt-pref/') > 0);
