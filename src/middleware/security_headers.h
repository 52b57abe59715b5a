// Browser security headers on every response, and the cap on request bodies.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.h"

namespace middleware {

// The content security policy every page is served with, before its nonce is added.
extern const std::string_view kContentSecurityPolicy;
// The policy with 'nonce-<nonce>' among the script sources.
std::string ContentSecurityPolicy(std::string_view nonce);

// The policy with the nonce, and, for a non-empty gsiClientURL (Google's Identity Services
// library, for One Tap), that script among the script sources and its folder among the frame and
// connect sources, with its style sheet ("<folder>style") among the style sources.
std::string ContentSecurityPolicyWithGSI(std::string_view nonce, std::string_view gsiClientURL);

// Sets X-Frame-Options, X-Content-Type-Options, Referrer-Policy, Permissions-Policy and
// Content-Security-Policy with a new script nonce, also put in the request context (replacing
// earlier values) before the handler runs, and
// Strict-Transport-Security when the request came over TLS or X-Forwarded-Proto is exactly "https".
// gsiClientURL: as for ContentSecurityPolicyWithGSI (empty: no One Tap sources). formOrigin: an
// origin ("https://host") that forms may also reach through a redirect, such as an identity
// provider a form's answer sends the browser to (empty: none).
http::Middleware SecurityHeaders(std::string gsiClientURL = {}, std::string formOrigin = {});

inline constexpr size_t kMaxBodyBytes = 10 << 20;            // 10 MiB
inline constexpr size_t kStatementPostMaxBytes = 50u << 20;  // 50 MiB
// A tradesperson's invoice post: a 12 MiB file with its amount, description and framing.
inline constexpr size_t kTradieInvoicePostMaxBytes = 13u << 20;  // 13 MiB

// Refuses a request whose body is larger than kMaxBodyBytes with 413
// "http: request body too large"; the handler never sees it. The document upload form (POST
// /app/documents) is the one exception: a 10 MiB file needs room for its multipart framing, so
// its handler applies its own cap and answers on the form; so does the public upload check (POST
// /verify/document), which answers 400 for a body over 10 MiB. The statement import is the other:
// its upload (POST /app/transactions/import) answers a file over 10 MiB on its page, and its
// mapping and confirm posts, which carry a whole accepted statement back, take up to
// kStatementPostMaxBytes. A tradesperson's invoice post (POST /tradie/jobs/{id}/invoice, also under
// "/nz" and "/au") takes up to kTradieInvoicePostMaxBytes; its handler caps the file itself.
// A request for exactly one of exemptPaths (a route with a larger cap of its own) passes whatever
// its size.
http::Middleware MaxBody(std::vector<std::string> exemptPaths = {});

}  // namespace middleware
