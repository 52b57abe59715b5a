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
// req.ctx.csrfToken. Every unsafe method (anything but GET, HEAD and OPTIONS), on every path and
// host, is then checked by csrfRuleFor: a form's submitted token must equal the cookie's (compared
// in constant time), else 303 back to the page with flashErr=auth.session_expired; the JSON API
// passes JSONCSRFGuard's rule, else 403 with a JSON error; an exemption passes. appDomain only
// sets the cookie's Domain ("." + appDomain when non-empty).
http::Middleware CSRFProtectWithDomain(std::string appDomain);

enum class CSRFRule {
  Token,   // the form's _csrf field (or X-CSRF-Token) must equal the cookie's token
  JSON,    // the JSON API: Content-Type application/json or X-CSRF-Token
  Exempt,  // token-less by nature: csrfExemption names why
};

// The rule of an unsafe request to path.
CSRFRule csrfRuleFor(std::string_view path);

// Why the path's unsafe requests carry no token ("" when they must): outside services' signed
// webhooks, the self-hosted instances' machine API, the mails' one-click unsubscribe, the
// first-run set-up (which checks the token itself).
std::string_view csrfExemption(std::string_view path);

// True when the text is a token this system makes: 64 lower-case hex digits.
bool isCSRFToken(std::string_view s);

// The hidden form field for pages assembled as text: an <input type="hidden" name="_csrf">
// holding the request's tb_csrf cookie, or "" when the request carries no valid token cookie.
std::string csrfHiddenField(const http::Request& req);

// For the JSON API's routes (CSRFProtectWithDomain applies the same rule to its paths): an unsafe method (anything but
// GET, HEAD and OPTIONS) must carry Content-Type application/json (which a cross-site form cannot send) or an
// X-CSRF-Token header equal to the request's token; otherwise 403 with a JSON error. Install it after
// CSRFProtectWithDomain.
http::Middleware JSONCSRFGuard();

}  // namespace middleware
