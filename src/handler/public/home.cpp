// The public landing pages.
#include "handler/public/home.h"

#include "handler/helpers.h"
#include "jurisdiction/context.h"
#include "middleware/geo.h"
#include "middleware/ratelimit.h"
#include "templates/public/home.h"

namespace handler {

// Uses the rate limiter's own key, so features that read the address see the same client the
// limiter counts.
std::string clientIP(const http::Request& req) { return middleware::RateLimitClientKey(req); }

std::string viewerCountry(const Handler& h, const http::Request& req) {
  // Checked in this order because the blocker may be null. An empty result means the country is
  // unknown, and callers must not take it for a country.
  if (!h.GeoBlocker || !h.GeoBlocker->CountryDBLoaded()) return "";
  const std::string ip = clientIP(req);
  return ip.empty() ? "" : h.GeoBlocker->LookupCountry(ip);
}

void UIHomePage(Handler& h, http::Request& req, http::Response& res) {
  // The country comes from the jurisdiction already set in the request context, not from
  // viewerCountry's address lookup.
  const std::string country(jurisdiction::CountryFromContext(req.ctx));
  render(res, req, [&](html::Html& b) { html::HomePage(b, req.ctx, country, h.cfg().AppDomain); });
}

void UIFAQPage(Handler&, http::Request& req, http::Response& res) {
  const std::string country(jurisdiction::CountryFromContext(req.ctx));
  render(res, req, [&](html::Html& b) { html::FAQPage(b, req.ctx, country); });
}

void UISwitchPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::SwitchPage(b, req.ctx); });
}

}  // namespace handler
