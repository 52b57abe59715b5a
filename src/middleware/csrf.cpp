// CSRF protection: the token cookie, the rule of every unsafe request and its named exemptions,
// the constant-time comparison and the JSON API's content-type guard.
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

// The JSON API's rule: its content type (which a cross-site form cannot send), or the token in
// X-CSRF-Token.
bool jsonGuardPasses(const http::Request& req, std::string_view token) {
  return http::EqualFold(mediaType(req), "application/json") ||
         (!token.empty() && sameToken(req.Header("X-CSRF-Token"), token));
}

void refuseJSON(http::Response& res) {
  res.status = 403;
  res.headers.Set("Content-Type", "application/json");
  res.body = "{\"error\":\"forbidden: send Content-Type application/json or a valid X-CSRF-Token\"}\n";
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

namespace {

// The exemptions: requests that by nature carry no token of ours, each with the reason.
struct Exemption {
  std::string_view path;  // exact, or a prefix when it ends with '/'
  std::string_view reason;
};

constexpr Exemption kExemptions[] = {
    {"/api/sh/", "self-hosted instances' machine API: signed with the instance's machine key or its bearer grant"},
    {"/api/license/proxy/", "self-hosted instances' bank-feed proxy: the instance's bearer grant"},
    {"/api/internal/postcode-result", "the address worker's answer: its bearer secret"},
    {"/webhooks/ses", "the mail service's notifications, signed by its topic"},
    {"/callback/ses", "the mail service's notifications, signed by its topic"},
    {"/xero/webhook", "the accounting service's webhook, signed with the webhook key"},
    {"/callback/xero/webhook", "the accounting service's webhook, signed with the webhook key"},
    {"/callback/realme", "the identity provider's posted answer, checked against the state cookie its start set"},
    {"/unsub/",
     "one-click unsubscribe of a mail's List-Unsubscribe-Post: mail programs post with no session, "
     "the signed link in the path is the authority"},
    {"/setup", "the first-run set-up checks the token itself"},
    {"/testing/flush-rate-limits", "the test runs' reset of the rate limits, registered only when APP_ENV is test"},
    {"/testing/reset-seed-account",
     "the test runs' reset of the console's seed operator, registered only when APP_ENV is test"},
};

// The JSON API (and the JSON sign-in): a form cannot send its content type.
constexpr std::string_view kJSONAPI[] = {"/properties", "/tenancies",  "/tenants",     "/rent-schedule",
                                         "/documents",  "/reports",    "/reminders",   "/crm",
                                         "/owners",     "/auth/login", "/auth/logout", "/auth/google/onetap"};

bool underOrAt(std::string_view path, std::string_view base) {
  return path == base || (startsWith(path, base) && path[base.size()] == '/');
}

}  // namespace

std::string_view csrfExemption(std::string_view path) {
  for (const Exemption& e : kExemptions)
    if (e.path.ends_with('/') ? startsWith(path, e.path) : path == e.path) return e.reason;
  return {};
}

CSRFRule csrfRuleFor(std::string_view path) {
  if (!csrfExemption(path).empty()) return CSRFRule::Exempt;
  for (std::string_view api : kJSONAPI)
    if (underOrAt(path, api)) return CSRFRule::JSON;
  return CSRFRule::Token;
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
    const CSRFRule rule = safeMethod(req.method) ? CSRFRule::Exempt : csrfRuleFor(req.path);
    if (rule == CSRFRule::Exempt || (rule == CSRFRule::JSON && jsonGuardPasses(req, token)) ||
        (rule == CSRFRule::Token && sameToken(submittedToken(req), token))) {
      next(req, res);
    } else if (rule == CSRFRule::JSON) {
      return refuseJSON(res);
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
    if (safeMethod(req.method) || jsonGuardPasses(req, req.ctx.csrfToken)) {
      next(req, res);
      return;
    }
    refuseJSON(res);
  };
}

}  // namespace middleware
