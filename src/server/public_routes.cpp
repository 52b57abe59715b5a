// The public site's own pages on the landlord router.
#include "server/public_routes.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "blog/catalogue.h"
#include "handler/public/blog.h"
#include "handler/public/contact.h"
#include "handler/public/home.h"
#include "handler/public/legal.h"
#include "handler/public/pm_directory.h"
#include "handler/public/sitemap.h"
#include "handler/public/waitlist.h"
#include "server/routes.h"

namespace server {

// Registers six pages under three prefixes, 18 routes in all. The same handler is bound under each
// prefix and the route hands it no country, so the handler has to take that from the request.
void addLegalRoutes(http::Router& r, handler::Handler& h) {
  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/privacy", bind(h, handler::UIPrivacyPage));
    r.Get(p + "/terms", bind(h, handler::UITermsPage));
    r.Get(p + "/security", bind(h, handler::UISecurityPage));
    r.Get(p + "/ethics", bind(h, handler::UIEthicsPage));
    r.Get(p + "/complaints", bind(h, handler::UIComplaintsPage));
    r.Get(p + "/cdr-policy", bind(h, handler::UICDRPolicyPage));
  }
}

void addLandingRoutes(http::Router& r, handler::Handler& h) {
  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/faq", bind(h, handler::UIFAQPage));
    r.Get(p + "/switch", bind(h, handler::UISwitchPage));
  }
  // The blog in both editions; its read-depth beacon and the rows' writer in the cloud's.
  const bool cloud = h.Cfg && !h.cfg().IsSelfHosted() && h.DB;
  // The writer is built from the database itself, so h.DB must be set as well as the edition being
  // the cloud's. With the null pointer the blog still gets its pages but no read-depth route.
  addBlogRoutes(r, h, cloud ? std::make_shared<blog::BlogReadsWriter>(*h.DB) : nullptr);
}

void addBlogRoutes(http::Router& r, handler::Handler& h, std::shared_ptr<blog::BlogReadsWriter> reads) {
  // getenv returns null for an unset variable, and a std::string must not be made from null, so an
  // unset byline becomes the empty string.
  const char* byline = std::getenv("BLOG_BYLINE");
  blog::InitBlogArticles(byline ? byline : "");
  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/blog", bind(h, handler::UIBlogList));
    r.Get(p + "/blog/{slug}", bind(h, handler::UIBlogPost));
  }
  // The closure shares ownership of the writer, which keeps the raw pointer it passes on valid for
  // as long as the route exists. The handler is captured by reference and must outlive the router.
  if (reads)
    r.Get("/blog/{slug}/{n}", [&h, reads](http::Request& req, http::Response& res) {
      handler::UIBlogReadMilestone(h, reads.get(), req, res);
    });
}

// All nine routes hang off one limited view, so showing the contact page spends the same allowance
// as posting it or joining the waitlist.
void addVisitorFormRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter) {
  auto limited = r.With(limiter);
  for (const std::string p : {"", "/nz", "/au"}) {
    limited.Get(p + "/contact", bind(h, handler::UIPublicContactPage));
    limited.Post(p + "/contact", bind(h, handler::UIPublicContactSubmit));
    limited.Post(p + "/waitlist", bind(h, handler::UIWaitlistSignup));
  }
}

// "search" and "for-managers" also fit the {city} pattern and depend on the router putting a
// literal segment first. Only the three posts go through the limiter; reading the pages does not
// use it up.
void addPMDirectoryRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter) {
  r.Get("/property-managers", bind(h, handler::UIPMDirectoryList));
  r.Get("/property-managers/search", bind(h, handler::UIPMDirectorySearch));
  r.Get("/property-managers/for-managers", bind(h, handler::UIPMSignupPage));
  r.Get("/property-managers/{city}", bind(h, handler::UIPMDirectory));
  r.Get("/find-a-pm/{slug}", bind(h, handler::UIFindPMDetail));
  r.Get("/find-a-pm/{slug}/sent", bind(h, handler::UIFindPMContactSuccess));
  auto limited = r.With(limiter);
  limited.Post("/pm-contact", bind(h, handler::UIPMContactPost));
  limited.Post("/property-managers/for-managers", bind(h, handler::UIPMSignupPost));
  limited.Post("/find-a-pm/{slug}/contact", bind(h, handler::UIFindPMContact));
}

void addSitemapRoutes(http::Router& r, handler::Handler& h) {
  auto cache = std::make_shared<handler::SitemapCache>([&h] { return handler::loadSitemapInput(h); }, h.clock());
  // The closure is copied into 101 routes, but the copies share one cache through the shared_ptr.
  // The handler tells the index from a part by the request, since the route passes no number.
  auto serve = [cache](http::Request& req, http::Response& res) { handler::UISitemapXML(*cache, req, res); };
  r.Get("/sitemap.xml", serve);
  // The parts of an index, at the site's root as the protocol wants (a part lists only addresses
  // under its own folder): 100 parts hold five million addresses.
  for (int n = 1; n <= 100; ++n) r.Get("/sitemap-" + std::to_string(n) + ".xml", serve);
}

}  // namespace server
