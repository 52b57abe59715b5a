// CSRF protection: the token cookie, the checked paths, the constant-time comparison and the
// JSON API's content-type guard.
#include "middleware/csrf.h"

#include <openssl/crypto.h>

#include "http/cookie.h"
#include "runtime/ids.h"
#include "templates/html.h"

namespace middleware {
namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool safeMethod(std::string_view m) { return m == "GET" || m == "HEAD" || m == "OPTIONS"; }

std::string mediaType(const http::Request& req) {
  std::string ct = req.Header("Content-Type");
  std::string_view v(ct);
  v = v.substr(0, v.find(';'));
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

bool sameToken(std::string_view submitted, std::string_view token) {
  return submitted.size() == token.size() && CRYPTO_memcmp(submitted.data(), token.data(), token.size()) == 0;
}

// The submitted token: the first _csrf value of a URL-encoded body, else of the query string,
// else of a multipart body; when that is empty, the X-CSRF-Token header.
std::string submittedToken(const http::Request& req) {
  const http::Values& body = req.PostForm();
  bool urlencoded = http::EqualFold(mediaType(req), "application/x-www-form-urlencoded");
  std::string v;
  if (urlencoded && body.Has("_csrf")) v = body.Get("_csrf");
  else if (req.QueryValues().Has("_csrf")) v = req.QueryValues().Get("_csrf");
  else if (body.Has("_csrf")) v = body.Get("_csrf");
  if (v.empty()) v = req.Header("X-CSRF-Token");
  return v;
}

// Where a refused request is sent back to, with the session-expired message.
std::string returnTarget(const http::Request& req) {
  std::string target = req.Header("Referer");
  if (target.empty()) {
    std::string_view path = req.path;
    if (startsWith(path, "/app/auth/")) target = "/login";
    else if (startsWith(path, "/apply/auth/") || startsWith(path, "/nz/apply/auth/") ||
             startsWith(path, "/au/apply/auth/"))
      target = "/apply/login";
    else if (startsWith(path, "/overlord/")) target = "/overlord/login";
    else {
      // The still-escaped path, so a decoded control character never reaches a header.
      std::string_view raw = req.rawPath.empty() ? std::string_view(req.path) : std::string_view(req.rawPath);
      size_t slash = raw.rfind('/');
      target = std::string(slash != std::string_view::npos && slash > 0 ? raw.substr(0, slash) : raw);
    }
  }
  target += target.find('?') == std::string::npos ? '?' : '&';
  target += "flashErr=auth.session_expired";
  return target;
}

}  // namespace

bool needsCSRFValidation(std::string_view path) {
  if (startsWith(path, "/app/") || startsWith(path, "/overlord/") || startsWith(path, "/apply/") ||
      startsWith(path, "/nz/apply/") || startsWith(path, "/au/apply/") || startsWith(path, "/transfer/") || startsWith(path, "/share/") || startsWith(path, "/invite/") ||
      startsWith(path, "/activate/"))
    return true;
  // The unsubscribe page's confirming POST.
  if (path == "/notifications/unsubscribe" || startsWith(path, "/notifications/unsubscribe/")) return true;
  // The guided wizards' posts sit at the root of the application.
  if (path == "/new-tenancy/property" || path == "/new-tenancy/tenant" || path == "/new-tenancy/commit" ||
      path == "/end-tenancy/tenancy" || path == "/send-arrears-notice/tenancy" || startsWith(path, "/lodge-bond/"))
    return true;
  // The viewing request of a public listing page.
  if (startsWith(path, "/rent/") && path.ends_with("/book")) return true;
  // A landlord's answer to a management invitation.
  if (startsWith(path, "/accept-management/")) return true;
  // A landlord's owner portal: the code request and the link's confirming post.
  if (startsWith(path, "/owner/")) return true;
  // The tenant's answer to a bond refund proposal.
  if (startsWith(path, "/bond-refund/")) return true;
  // The directory's sign-up form for property managers.
  if (path == "/property-managers/for-managers") return true;
  // The registration forms of the property-manager host post to their own page.
  if (path == "/register" || path == "/nz/register" || path == "/au/register") return true;
  // The public site's forms, under every country prefix alike.
  for (std::string_view form : {"/contact", "/waitlist"})
    if (path == form || (path.size() == form.size() + 3 && (startsWith(path, "/nz") || startsWith(path, "/au")) &&
                         path.substr(3) == form))
      return true;
  // The demo link's button.
  if (startsWith(path, "/demo/start/")) return true;
  return path == "/demo/request" || path == "/reset-password" || path == "/forgot-password";
}

bool isCSRFToken(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string csrfHiddenField(const http::Request& req) {
  auto c = req.Cookie(kCSRFCookie);
  if (!c || !isCSRFToken(*c)) return {};
  return "<input type=\"hidden\" name=\"_csrf\" value=\"" + html::Escape(*c) + "\">";
}

http::Middleware CSRFProtectWithDomain(std::string appDomain) {
  std::string domain = appDomain.empty() ? std::string() : "." + appDomain;
  return [domain](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::string token = req.Cookie(kCSRFCookie).value_or("");
    if (!isCSRFToken(token)) {
      try {
        unsigned char raw[32];
        runtime::RandomBytes(raw, sizeof raw);
        token = runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
      } catch (const std::exception&) {
        res.Error("internal error", 500);
        return;
      }
    }
    req.ctx.csrfToken = token;
    if (safeMethod(req.method) || !needsCSRFValidation(req.path) || sameToken(submittedToken(req), token)) {
      next(req, res);
    } else {
      res.Redirect(returnTarget(req), 303);
    }
    // Only pages carry forms and scripts that submit the token: static files, JSON answers and
    // redirects go without the cookie.
    std::string type = res.headers.Get("Content-Type");
    bool page = type.empty() ? res.Body().starts_with("<") : type.starts_with("text/html");
    if (!page) return;
    res.SetCookie(http::Cookie{.name = std::string(kCSRFCookie),
                               .value = token,
                               .path = "/",
                               .domain = domain,
                               .maxAge = kCSRFCookieMaxAge,
                               .expires = {},
                               .secure = req.tls || req.Header("X-Forwarded-Proto") == "https",
                               .httpOnly = false,
                               .sameSite = http::SameSite::Strict});
  };
}

http::Middleware JSONCSRFGuard() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (safeMethod(req.method) || http::EqualFold(mediaType(req), "application/json") ||
        (!req.ctx.csrfToken.empty() && sameToken(req.Header("X-CSRF-Token"), req.ctx.csrfToken))) {
      next(req, res);
      return;
    }
    res.status = 403;
    res.headers.Set("Content-Type", "application/json");
    res.body = "{\"error\":\"forbidden: send Content-Type application/json or a valid X-CSRF-Token\"}\n";
  };
}

}  // namespace middleware
