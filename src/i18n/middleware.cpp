// The locale negotiation middleware and the tb_lang cookie writer.
#include "i18n/middleware.h"

#include "i18n/negotiate.h"

namespace i18n {
namespace {

// True when a Vary value (a comma-separated list) already names the field.
bool listsField(std::string_view list, std::string_view field) {
  // Compares whole trimmed items, ignoring case, so "Accept-Encoding, cookie" lists "Cookie" while
  // "Cookie2" does not. An empty list names nothing.
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (http::EqualFold(item, field)) return true;
    // The last item has no comma after it. Without this break npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Looks through every Vary line already set, so calling it again with the same field changes
// nothing. The middleware relies on that.
void addVary(http::Headers& h, std::string_view field) {
  for (const auto& v : h.Values("Vary"))
    if (listsField(v, field)) return;
  h.Add("Vary", field);
}

}  // namespace

void SetLangCookie(http::Response& res, const http::Request& req, std::string_view code,
                   std::string_view sharedDomain) {
  http::Cookie c{.name = std::string(kLangCookie),
                 .value = normalizeLocale(code),
                 .path = std::string("/"),
                 .domain = sharedCookieDomain(req.host, sharedDomain),
                 .maxAge = kLangCookieMaxAge,
                 .expires = {},
                 .secure = true,
                 .httpOnly = true,
                 .sameSite = http::SameSite::Lax};
  res.SetCookie(c);
}

http::Middleware Middleware(std::string sharedDomain) {
  return
      [sharedDomain = std::move(sharedDomain)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
        auto n = Negotiate(req.Query("lang"), req.Cookie(kLangCookie).value_or(""), req.Header("Accept-Language"));
        // Tests whether the optional is set, not whether its text is empty: "?lang=fr" carries ""
        // and still writes the cookie, which wipes an earlier choice.
        if (n.cookie) SetLangCookie(res, req, *n.cookie, sharedDomain);
        addVary(res.headers, "Cookie");
        // The context has to be filled before next runs, because handlers read the locale and path
        // from it.
        req.ctx.locale = std::move(n.locale);
        req.ctx.requestPath = req.path;
        next(req, res);
        addVary(res.headers, "Cookie");  // again, in case the handler replaced Vary
      };
}

}  // namespace i18n
