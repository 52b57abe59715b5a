// The property-manager site's home page, sitemap and robots file.
#include "handler/public/pm_landing.h"

#include "handler/helpers.h"
#include "templates/public/pm_landing.h"

namespace handler {

// Renders the home page from a template and builds the sitemap and robots texts from the
// application domain alone. The two text builders need no Handler, so they can be called directly;
// their handlers add only the headers.
void UIPMPublicLandingPage(Handler& h, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::PMPublicLandingPage(out, req.ctx, h.cfg().AppDomain); });
}

std::string pmSitemapXML(std::string_view appDomain) {
  const std::string b = "https://pm." + std::string(appDomain);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
         "  <url><loc>" +
         b +
         "/</loc><changefreq>weekly</changefreq><priority>1.0</priority></url>\n"
         "  <url><loc>" +
         b +
         "/register</loc><changefreq>monthly</changefreq><priority>0.8</priority></url>\n"
         "  <url><loc>" +
         b +
         "/login</loc><changefreq>monthly</changefreq><priority>0.5</priority></url>\n"
         "</urlset>\n";
}

std::string pmRobotsTxt(std::string_view appDomain) {
  return "User-agent: *\nAllow: /\nSitemap: https://pm." + std::string(appDomain) + "/sitemap.xml\n";
}

void UIPMSitemapXML(Handler& h, http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "application/xml; charset=utf-8");
  // Shared caches may keep the sitemap for 86400 seconds, one day, so a changed entry can take
  // that long to appear.
  res.headers.Set("Cache-Control", "public, max-age=86400");
  res.body = pmSitemapXML(h.cfg().AppDomain);
}

void UIPMRobotsTxt(Handler& h, http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = pmRobotsTxt(h.cfg().AppDomain);
}

}  // namespace handler
