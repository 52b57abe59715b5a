// Error pages for browsers and host-only cookies away from the site's domain.
#include "middleware/error_pages.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/layout.h"

namespace middleware {
namespace {

// Works on its own copy, so callers keep their text. The cast to unsigned char matters because
// std::tolower is undefined for negative values, which a plain char above 127 can be.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool wantsPage(const http::Request& req) {
  return req.method != "HEAD" && !req.IsHX() && lower(req.Header("Accept")).find("text/html") != std::string::npos;
}

// Strips the end only and returns a view into the caller's text, which has to outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// "a=b; Path=/; Domain=x; Secure" -> "a=b; Path=/; Secure"
std::string withoutDomain(std::string_view cookie) {
  std::string out;
  size_t start = 0;
  // The bound is <= so that a trailing semicolon still yields its empty last part: "a=b;" comes
  // out as "a=b;".
  while (start <= cookie.size()) {
    size_t semi = cookie.find(';', start);
    std::string_view part =
        cookie.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    std::string_view name = part;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    // The part at start 0 is the cookie's own name and value, kept even when the cookie is called
    // "domain". Later parts are compared without their leading space but copied with it, so the
    // spacing of the rest is unchanged.
    if (start == 0 || lower(std::string(name.substr(0, 7))) != "domain=") {
      if (!out.empty()) out += ';';
      out += part;
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

// Looks at the answer's type first, then the type of the request's body, and only then at Accept.
bool wantsJSON(const http::Request& req, const http::Response& res) {
  if (lower(res.headers.Get("Content-Type")).rfind("application/json", 0) == 0) return true;
  if (lower(req.Header("Content-Type")).rfind("application/json", 0) == 0) return true;
  const std::string accept = lower(req.Header("Accept"));
  const size_t html = accept.find("text/html"), json = accept.find("application/json");
  // The order in the header decides, not q values: in "application/json, text/html" JSON stands at
  // 0 and HTML at 18, so JSON wins.
  if (json != std::string::npos) return html == std::string::npos || json < html;
  return html == std::string::npos && !req.IsHX() && req.method != "GET" && req.method != "HEAD" &&
         req.Header("Content-Type").empty();
}

}  // namespace

void DatabaseUnavailable(const http::Request& req, http::Response& res) {
  // Decided before anything is changed, because wantsJSON reads the Content-Type that the handler
  // left and the branches below overwrite it.
  const bool json = wantsJSON(req, res);
  res.body.clear();
  // The old length belonged to the discarded body, and a leftover Location or HX-Redirect could
  // send the client away from this answer.
  res.headers.Del("Content-Length");
  res.headers.Del("Location");
  res.headers.Del("HX-Redirect");
  res.headers.Set("Retry-After", "5");
  res.headers.Set("Cache-Control", "no-store");
  res.status = 503;
  if (json) {
    res.headers.Set("Content-Type", "application/json; charset=utf-8");
    res.body = "{\"error\":\"service unavailable\"}\n";
    return;
  }
  if (req.IsHX() || req.method == "HEAD") {
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "The service is briefly unavailable. Please try again in a moment.\n";
    return;
  }
  // "Try again" repeats a page load; after a form post it goes back to the form's page.
  std::string again = req.rawPath.empty() ? "/" : req.rawPath;
  if (!req.rawQuery.empty()) again += "?" + req.rawQuery;
  if (req.method != "GET") {
    again = "/";
    const std::string ref = req.Header("Referer");
    for (const char* scheme : {"https://", "http://"})
      if (const std::string self = scheme + req.host + "/"; ref.starts_with(self)) again = ref.substr(self.size() - 1);
  }
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  // All styling is inline, so the page needs no further request to display. The link holds the
  // request's own path and query or its Referer, hence the escaping.
  res.body =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Service briefly unavailable</title></head>"
      "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "background:#f3f4f6;font-family:system-ui,-apple-system,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;color:#111827\">"
      "<main style=\"background:#fff;max-width:28rem;margin:1rem;padding:2rem;border-radius:0.5rem;"
      "box-shadow:0 1px 3px rgba(0,0,0,0.12);text-align:center\">"
      "<h1 style=\"margin:0 0 0.75rem;font-size:1.5rem\">Service briefly unavailable</h1>"
      "<p style=\"margin:0 0 1.5rem;color:#4b5563\">We could not reach our database just now. You are still signed in: "
      "please try again in a moment.</p>"
      "<a href=\"" +
      html::Escape(again) + "\" style=\"color:#4338ca;font-weight:600\">Try again</a></main></body></html>\n";
}

http::Middleware UnavailableAs503() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    // Compared again after next, so that a failure the handler caught and turned into its own 500
    // is noticed too.
    const unsigned long before = store::UnavailableCount();
    try {
      next(req, res);
    } catch (const store::Unavailable& e) {
      logging::Error("request failed: database unavailable", {{"path", req.path}, {"err", e.what()}});
      return DatabaseUnavailable(req, res);
    }
    // An answer below 500 stands even if the database failed on the way, and a 503 the handler
    // chose is not rewritten.
    if (res.status >= 500 && res.status != 503 && store::UnavailableCount() != before) DatabaseUnavailable(req, res);
  };
}

http::Middleware ErrorPages() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    next(req, res);
    if (res.status < 400 || !wantsPage(req)) return;
    std::string type = lower(res.headers.Get("Content-Type"));
    // Only plain text or an answer without a type is replaced; a handler that made its own HTML or
    // JSON error keeps it.
    if (!type.empty() && type.rfind("text/plain", 0) != 0) return;
    try {
      html::Html h;
      // Renders into h before res is touched, so an exception leaves the plain answer whole.
      // trim's view points into res.body, which must therefore not change until rendering is done.
      html::ErrorPage(h, req.ctx, res.status, trim(res.body));
      res.headers.Set("Content-Type", "text/html; charset=utf-8");
      res.headers.Del("Content-Length");
      res.body = h.take();
    } catch (const std::exception&) {
      // The plain answer stands: it already says what happened.
    }
  };
}

http::Middleware HostOnlyCookiesOffDomain(std::string appDomain) {
  appDomain = lower(std::move(appDomain));
  return [appDomain](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    const std::string host = lower(req.HostName());
    // The dot in the suffix makes "apply.tallowbrook" match and "eviltallowbrook" not. With an
    // empty appDomain nothing counts as off the domain, and cookies pass unchanged.
    const bool off = !appDomain.empty() && host != appDomain && !host.ends_with("." + appDomain);
    // Written host-only from the start: a streamed answer's head goes out before this returns.
    if (off) res.hostOnlyCookies = true;
    next(req, res);
    if (!off) return;
    // And any written straight into the headers.
    std::vector<std::string> cookies = res.headers.Values("Set-Cookie");
    if (cookies.empty()) return;
    // Removes them all and adds them back in the same order, because of two cookies with one name
    // the browser keeps the later.
    res.headers.Del("Set-Cookie");
    for (const auto& c : cookies) res.headers.Add("Set-Cookie", withoutDomain(c));
  };
}

}  // namespace middleware
