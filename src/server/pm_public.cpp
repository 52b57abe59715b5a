// The property-manager public site's router ("pm." host) and the listings board's router
// ("listings." host): their chains and shared routes.
#include <string>

#include "handler/language.h"
#include "handler/listings/public_listings.h"
#include "handler/public/pm_landing.h"
#include "i18n/middleware.h"
#include "middleware/csrf.h"
#include "middleware/ratelimit.h"
#include "middleware/security_headers.h"
#include "middleware/sticky_primary.h"
#include "server/auth_routes.h"
#include "server/routes.h"

namespace server {
namespace {

// The property-manager site has no sign-in of its own: the main application's, continuing to the
// property-manager console.
http::HandlerFunc UIPMPublicLoginRedirect(const runtime::Config& cfg) {
  return redirectTo("https://" + cfg.AppDomain + "/login?next=/app/pm/", 302);
}

}  // namespace

http::HandlerFunc buildPMPublicRouter(const RouterDeps& d) {
  http::Router r;
  useChainStart(r, d);
  r.Use(stickyPrimary(d));
  r.Use(geoGate(newGeoBlocker(d)));
  r.Use(middleware::SecurityHeaders());
  r.Use(middleware::MaxBody());
  r.Use(middleware::CSRFProtectWithDomain(d.cfg.AppDomain));
  r.Use(i18n::Middleware(handler::langCookieDomain(d.cfg)));
  r.Use(jurisdictionMiddleware(d.cfg));
  r.Use(globalRateLimit(d));

  sharedRoutes(r, d);
  // The home page under the three country paths; the sitemap and robots file at the root only
  // (cloud edition).
  if (!d.cfg.IsSelfHosted()) {
    for (std::string_view p : {"/", "/nz/", "/au/"}) r.Get(p, bind(d.h, handler::UIPMPublicLandingPage));
    r.Get("/sitemap.xml", bind(d.h, handler::UIPMSitemapXML));
    r.Get("/robots.txt", bind(d.h, handler::UIPMRobotsTxt));
  }
  for (const std::string p : {"", "/nz", "/au"}) r.Get(p + "/login", UIPMPublicLoginRedirect(d.cfg));
  // One registration count with the landlord form.
  addPMRegistrationRoutes(r, d.h, unlessSelfHosted(d.cfg, middleware::RateLimitRegister(limits(d))),
                          unlessSelfHosted(d.cfg, middleware::RateLimitResendVerification(limits(d))));
  return r.Handler();
}

http::HandlerFunc buildListingsRouter(const RouterDeps& d) {
  http::Router r;
  useChainStart(r, d);
  r.Use(stickyPrimary(d));
  r.Use(geoGate(newGeoBlocker(d)));
  r.Use(middleware::SecurityHeaders());
  r.Use(middleware::MaxBody());
  // Issues and checks the token of the listing page's viewing form.
  r.Use(middleware::CSRFProtectWithDomain(d.cfg.AppDomain));
  r.Use(i18n::Middleware(handler::langCookieDomain(d.cfg)));
  r.Use(jurisdictionMiddleware(d.cfg));
  r.Use(globalRateLimit(d));

  sharedRoutes(r, d);
  // The board and the listing pages are the cloud edition's: a self-hosted host has no subdomains.
  if (!d.cfg.IsSelfHosted()) {
    r.Get("/", bind(d.h, handler::UIPublicListingsBoard));
    r.Get("/rent/{slug}", bind(d.h, handler::UIPMPublicListing));
    // The viewing form posts to the host that showed the page; the request goes to the manager.
    r.With(middleware::RateLimitContact(limits(d)))
        .Post("/rent/{slug}/book", bind(d.h, handler::UIPMPublicBookViewing));
  }
  return r.Handler();
}

}  // namespace server
