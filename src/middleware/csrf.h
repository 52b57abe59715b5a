// Double-submit CSRF protection: a random token in the readable cookie tb_csrf that every form
// (field _csrf) and script request (header X-CSRF-Token) sends back, and the JSON API's guard.
#pragma once
#include <string>
#include <string_view>

#include "http/router.h"

namespace middleware {

inline constexpr std::string_view kCSRFCookie = "tb_csrf";
inline constexpr int kCSRFCookieMaxAge = 86400;

// Writes tb_csrf on every page (an HTML answer; not on static files, JSON or redirects), a fresh
// token when the request has none or one that is not 64 lower-case hex digits; puts the token in
// req.ctx.csrfToken, and for unsafe methods on the
// paths of needsCSRFValidation compares the submitted token with it in constant time. A mismatch
// answers 303 back to the page with flashErr=auth.session_expired. appDomain only sets the
// cookie's Domain ("." + appDomain when non-empty).
http::Middleware CSRFProtectWithDomain(std::string appDomain);

// True for the paths whose unsafe methods are checked: under /app/, /overlord/, /apply/, /transfer/
// and /share/, exactly /contact, /waitlist, /demo/request, /reset-password and /forgot-password,
// and the guided wizards' posts at the root (/new-tenancy/property, /new-tenancy/tenant,
// /new-tenancy/commit, /end-tenancy/tenancy, under /lodge-bond/), and the tenant's answer to a bond
// refund proposal (under /bond-refund/).
bool needsCSRFValidation(std::string_view path);

// True when the text is a token this system makes: 64 lower-case hex digits.
bool isCSRFToken(std::string_view s);

// The hidden form field for pages assembled as text: an <input type="hidden" name="_csrf">
// holding the request's tb_csrf cookie, or "" when the request carries no valid token cookie.
std::string csrfHiddenField(const http::Request& req);

// For the JSON API, which lies outside the checked paths: an unsafe method (anything but GET,
// HEAD and OPTIONS) must carry Content-Type application/json (which a cross-site form cannot
// send) or an X-CSRF-Token header equal to the request's token; otherwise 403 with a JSON error.
// Install it after CSRFProtectWithDomain.
http::Middleware JSONCSRFGuard();

}  // namespace middleware
