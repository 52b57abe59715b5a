// Error pages for browsers and host-only cookies away from the site's domain.
#include "middleware/error_pages.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "templates/layout.h"

namespace middleware {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool wantsPage(const http::Request& req) {
  return req.method != "HEAD" && !req.IsHX() && lower(req.Header("Accept")).find("text/html") != std::string::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// "a=b; Path=/; Domain=x; Secure" -> "a=b; Path=/; Secure"
std::string withoutDomain(std::string_view cookie) {
  std::string out;
  size_t start = 0;
  while (start <= cookie.size()) {
    size_t semi = cookie.find(';', start);
    std::string_view part = cookie.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    std::string_view name = part;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (start == 0 || lower(std::string(name.substr(0, 7))) != "domain=") {
      if (!out.empty()) out += ';';
      out += part;
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

}  // namespace

http::Middleware ErrorPages() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    next(req, res);
    if (res.status < 400 || !wantsPage(req)) return;
    std::string type = lower(res.headers.Get("Content-Type"));
    if (!type.empty() && type.rfind("text/plain", 0) != 0) return;
    try {
      html::Html h;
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
    next(req, res);
    if (appDomain.empty()) return;
    std::string host = lower(req.HostName());
    if (host == appDomain || host.ends_with("." + appDomain)) return;
    std::vector<std::string> cookies = res.headers.Values("Set-Cookie");
    if (cookies.empty()) return;
    res.headers.Del("Set-Cookie");
    for (const auto& c : cookies) res.headers.Add("Set-Cookie", withoutDomain(c));
  };
}

}  // namespace middleware
