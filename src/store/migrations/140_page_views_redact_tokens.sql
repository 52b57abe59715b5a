-- Page views recorded before link tokens were redacted: each token segment of a link's path
-- becomes "[token]" (the invitation's code and its prefill token both), as the writer now stores
-- them, and a referring address that held such a link keeps only its origin. Running it again
-- changes nothing.

UPDATE page_views SET path = '/reset-password/[token]' || CASE WHEN instr(substr(path, 17), '/') > 0 THEN substr(substr(path, 17), instr(substr(path, 17), '/')) ELSE '' END
WHERE substr(path, 1, 16) = '/reset-password/' AND length(path) > 16 AND substr(path, 17, 1) <> '/' AND substr(path, 17, 7) <> '[token]';
UPDATE page_views SET path = '/login/2fa/recover/verify/[token]' || CASE WHEN instr(substr(path, 27), '/') > 0 THEN substr(substr(path, 27), instr(substr(path, 27), '/')) ELSE '' END
WHERE substr(path, 1, 26) = '/login/2fa/recover/verify/' AND length(path) > 26 AND substr(path, 27, 1) <> '/' AND substr(path, 27, 7) <> '[token]';
UPDATE page_views SET path = '/verify-email/[token]' || CASE WHEN instr(substr(path, 15), '/') > 0 THEN substr(substr(path, 15), instr(substr(path, 15), '/')) ELSE '' END
WHERE substr(path, 1, 14) = '/verify-email/' AND length(path) > 14 AND substr(path, 15, 1) <> '/' AND substr(path, 15, 7) <> '[token]';
UPDATE page_views SET path = '/activate/[token]' || CASE WHEN instr(substr(path, 11), '/') > 0 THEN substr(substr(path, 11), instr(substr(path, 11), '/')) ELSE '' END
WHERE substr(path, 1, 10) = '/activate/' AND length(path) > 10 AND substr(path, 11, 1) <> '/' AND substr(path, 11, 7) <> '[token]';
UPDATE page_views SET path = '/invite/[token]' || CASE WHEN instr(substr(path, 9), '/') > 0 THEN substr(substr(path, 9), instr(substr(path, 9), '/')) ELSE '' END
WHERE substr(path, 1, 8) = '/invite/' AND length(path) > 8 AND substr(path, 9, 1) <> '/' AND substr(path, 9, 7) <> '[token]';
UPDATE page_views SET path = '/register/prefill/[token]' || CASE WHEN instr(substr(path, 19), '/') > 0 THEN substr(substr(path, 19), instr(substr(path, 19), '/')) ELSE '' END
WHERE substr(path, 1, 18) = '/register/prefill/' AND length(path) > 18 AND substr(path, 19, 1) <> '/' AND substr(path, 19, 7) <> '[token]';
UPDATE page_views SET path = '/esign/[token]' || CASE WHEN instr(substr(path, 8), '/') > 0 THEN substr(substr(path, 8), instr(substr(path, 8), '/')) ELSE '' END
WHERE substr(path, 1, 7) = '/esign/' AND length(path) > 7 AND substr(path, 8, 1) <> '/' AND substr(path, 8, 7) <> '[token]';
UPDATE page_views SET path = '/i/[token]' || CASE WHEN instr(substr(path, 4), '/') > 0 THEN substr(substr(path, 4), instr(substr(path, 4), '/')) ELSE '' END
WHERE substr(path, 1, 3) = '/i/' AND length(path) > 3 AND substr(path, 4, 1) <> '/' AND substr(path, 4, 7) <> '[token]';
UPDATE page_views SET path = '/bond-refund/[token]' || CASE WHEN instr(substr(path, 14), '/') > 0 THEN substr(substr(path, 14), instr(substr(path, 14), '/')) ELSE '' END
WHERE substr(path, 1, 13) = '/bond-refund/' AND length(path) > 13 AND substr(path, 14, 1) <> '/' AND substr(path, 14, 7) <> '[token]';
UPDATE page_views SET path = '/transfer/[token]' || CASE WHEN instr(substr(path, 11), '/') > 0 THEN substr(substr(path, 11), instr(substr(path, 11), '/')) ELSE '' END
WHERE substr(path, 1, 10) = '/transfer/' AND length(path) > 10 AND substr(path, 11, 1) <> '/' AND substr(path, 11, 7) <> '[token]';
UPDATE page_views SET path = '/share/[token]' || CASE WHEN instr(substr(path, 8), '/') > 0 THEN substr(substr(path, 8), instr(substr(path, 8), '/')) ELSE '' END
WHERE substr(path, 1, 7) = '/share/' AND length(path) > 7 AND substr(path, 8, 1) <> '/' AND substr(path, 8, 7) <> '[token]';
UPDATE page_views SET path = '/unsub/[token]' || CASE WHEN instr(substr(path, 8), '/') > 0 THEN substr(substr(path, 8), instr(substr(path, 8), '/')) ELSE '' END
WHERE substr(path, 1, 7) = '/unsub/' AND length(path) > 7 AND substr(path, 8, 1) <> '/' AND substr(path, 8, 7) <> '[token]';
UPDATE page_views SET path = '/notifications/unsubscribe/[token]' || CASE WHEN instr(substr(path, 28), '/') > 0 THEN substr(substr(path, 28), instr(substr(path, 28), '/')) ELSE '' END
WHERE substr(path, 1, 27) = '/notifications/unsubscribe/' AND length(path) > 27 AND substr(path, 28, 1) <> '/' AND substr(path, 28, 7) <> '[token]';
UPDATE page_views SET path = '/payment-notifications/unsubscribe/[token]' || CASE WHEN instr(substr(path, 36), '/') > 0 THEN substr(substr(path, 36), instr(substr(path, 36), '/')) ELSE '' END
WHERE substr(path, 1, 35) = '/payment-notifications/unsubscribe/' AND length(path) > 35 AND substr(path, 36, 1) <> '/' AND substr(path, 36, 7) <> '[token]';
UPDATE page_views SET path = '/receipt-pref/[token]' || CASE WHEN instr(substr(path, 15), '/') > 0 THEN substr(substr(path, 15), instr(substr(path, 15), '/')) ELSE '' END
WHERE substr(path, 1, 14) = '/receipt-pref/' AND length(path) > 14 AND substr(path, 15, 1) <> '/' AND substr(path, 15, 7) <> '[token]';
UPDATE page_views SET path = '/invite/[token]/[token]' || CASE WHEN instr(substr(path, 17), '/') > 0 THEN substr(substr(path, 17), instr(substr(path, 17), '/')) ELSE '' END
WHERE substr(path, 1, 16) = '/invite/[token]/' AND length(path) > 16 AND substr(path, 17, 1) <> '/' AND substr(path, 17, 7) <> '[token]';
UPDATE page_views SET referer = substr(referer, 1, instr(referer, '://') + 2 + instr(substr(referer, instr(referer, '://') + 3) || '/', '/') - 1)
WHERE instr(referer, '://') > 0 AND (instr(referer, '/reset-password/') > 0 OR instr(referer, '/login/2fa/recover/verify/') > 0 OR instr(referer, '/verify-email/') > 0 OR instr(referer, '/activate/') > 0 OR instr(referer, '/invite/') > 0 OR instr(referer, '/register/prefill/') > 0 OR instr(referer, '/esign/') > 0 OR instr(referer, '/i/') > 0 OR instr(referer, '/bond-refund/') > 0 OR instr(referer, '/transfer/') > 0 OR instr(referer, '/share/') > 0 OR instr(referer, '/unsub/') > 0 OR instr(referer, '/notifications/unsubscribe/') > 0 OR instr(referer, '/payment-notifications/unsubscribe/') > 0 OR instr(referer, '/receipt-pref/') > 0);
