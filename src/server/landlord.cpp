// The landlord router: the main host and every host the dispatcher gives no other router. Its
// global chain, its inline answers (home redirects, robots, service worker) and its public routes.
#include <atomic>
#include <memory>
#include <string>

#include "handler/applicants/credit.h"
#include "handler/bond/bond_connection.h"
#include "handler/health.h"
#include "handler/language.h"
#include "handler/listings/public_listings.h"
#include "handler/listings/vacancies.h"
#include "handler/overlord/console.h"
#include "handler/properties/transfer_invite.h"
#include "handler/public/demo.h"
#include "handler/public/exit_survey.h"
#include "handler/public/home.h"
#include "handler/public/integrations_xero.h"
#include "handler/public/pending_actions.h"
#include "handler/public/rental_medians.h"
#include "handler/selfhosted/sh_setup.h"
#include "i18n/middleware.h"
#include "metrics/metrics.h"
#include "middleware/analytics.h"
#include "middleware/csrf.h"
#include "middleware/first_run.h"
#include "middleware/geo.h"
#include "middleware/hosts.h"
#include "middleware/ratelimit.h"
#include "middleware/security_headers.h"
#include "middleware/selfhosted.h"
#include "middleware/sticky_primary.h"
#include "runtime/buildinfo.h"
#include "server/accounting_routes.h"
#include "server/app_groups.h"
#include "server/applicant_profile_routes.h"
#include "server/auth_routes.h"
#include "server/banking_routes.h"
#include "server/bond_routes.h"
#include "server/documents_routes.h"
#include "server/inspections_routes.h"
#include "server/ledger_routes.h"
#include "server/mail_routes.h"
#include "server/notifications_routes.h"
#include "server/pm_profile_routes.h"
#include "server/pm_routes.h"
#include "server/properties_routes.h"
#include "server/public_routes.h"
#include "server/references_routes.h"
#include "server/routes.h"
#include "server/selfhosted_routes.h"
#include "server/shares_routes.h"

#include <atomic>
#include <memory>
#include "server/static_files.h"
#include "static/static.h"

namespace server {
namespace {

// The origin of the bond service's authorisation endpoint when the service is configured.
std::string bondFormOrigin(const runtime::Config& cfg) {
  if (!handler::bondConfigured(cfg)) return "";
  const std::string& url = cfg.MBIEBondAuthorizeURL;
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  const size_t end = url.find_first_of("/?#", scheme + 3);
  std::string origin = url.substr(0, end);
  // Nothing that could end the directive or add another.
  if (origin.find_first_of("; ,'\"\r\n") != std::string::npos) return "";
  return origin;
}

}  // namespace

namespace {

// On the directory host the root page is the property-manager directory's index.
http::Middleware directoryHost(std::string domain) {
  return [domain = std::move(domain)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (req.path == "/" && middleware::IsDirectorySubdomain(req.host, domain)) {
      req.path = req.rawPath = "/property-managers";
      req.routePath.clear();
    }
    next(req, res);
  };
}

// target, plus "?" and the raw query when the request has one.
std::string withQuery(std::string target, const http::Request& req) {
  if (!req.rawQuery.empty()) target += "?" + req.rawQuery;
  return target;
}

http::HandlerFunc redirectKeepingQuery(std::string target) {
  return [target = std::move(target)](http::Request& req, http::Response& res) {
    res.Redirect(withQuery(target, req), 302);
  };
}

// "/login?" or "/register?" followed by the raw query, even when it is empty.
http::HandlerFunc redirectWithRawQuery(std::string target) {
  return [target = std::move(target)](http::Request& req, http::Response& res) {
    res.Redirect(target + "?" + req.rawQuery, 303);
  };
}

void serviceWorker(http::Request&, http::Response& res) {
  static const std::string script = [] {
    std::string s(staticfiles::ServiceWorkerTemplate());
    const std::string_view marker = "{{VERSION}}";
    for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + buildinfo::kVersion.size()))
      s.replace(at, marker.size(), buildinfo::kVersion);
    return s;
  }();
  res.headers.Set("Content-Type", "application/javascript");
  res.headers.Set("Cache-Control", "no-cache");
  res.body = script;
}

void globalChain(http::Router& r, const RouterDeps& d) {
  useChainStart(r, d);
  r.Use(stickyPrimary(d));
  d.h.GeoBlocker = newGeoBlocker(d);
  r.Use(geoGate(d.h.GeoBlocker));
  r.Use(metrics::Middleware());
  if (d.db) {
    // Both analytics links write through one bounded queue, owned by the Handler.
    d.h.Analytics = std::make_shared<middleware::AnalyticsWriter>(*d.db, d.h.Clock);
    r.Use(middleware::NewPageViewMiddleware(d.h.Analytics, d.h.Clock, d.cfg.SecretKey));
    r.Use(middleware::NewAppEventsMiddleware(d.h.Analytics, d.cfg.SecretKey, d.h.Clock));
  }
  // The bond service's connection starts from forms (the settings tab, a lodgement or refund
  // without a usable token) whose answer sends the browser on to the identity provider.
  // So does a credit check's order, whose answer is the payment service's hosted page.
  std::string formOrigins = bondFormOrigin(d.cfg);
  if (std::string pay = handler::creditCheckoutOrigin(d.cfg); !pay.empty() && pay != formOrigins)
    formOrigins += (formOrigins.empty() ? "" : " ") + pay;
  r.Use(middleware::SecurityHeaders(oneTapGSIClientURL(d.cfg), formOrigins));
  // The mail relay for instances and the account uploads have larger caps of their own.
  r.Use(middleware::MaxBody({"/api/sh/mail/send", "/app/account/import-self-hosted", "/api/sh/data-import"}));
  r.Use(middleware::CSRFProtectWithDomain(d.cfg.AppDomain));
  if (d.cfg.IsSelfHosted()) r.Use(middleware::SetSelfHosted());
  r.Use(i18n::Middleware(handler::langCookieDomain(d.cfg)));
  r.Use(jurisdictionMiddleware(d.cfg));
  r.Use(globalRateLimit(d));
  r.Use(directoryHost(d.cfg.AppDomain));
  if (d.cfg.IsSelfHosted()) {
    // Once an owner exists the instance is set up for good: remember it, so ordinary requests
    // don't each wait for the one database connection to count owners.
    auto setUp = std::make_shared<std::atomic<bool>>(false);
    r.Use(middleware::FirstRunRedirect([&h = d.h, setUp] {
      if (setUp->load(std::memory_order_relaxed)) return false;
      bool needed = handler::SHSetupNeeded(h);
      if (!needed) setUp->store(true, std::memory_order_relaxed);
      return needed;
    }));
  }
}

}  // namespace

http::HandlerFunc buildLandlordRouter(const RouterDeps& d) {
  http::Router r;
  globalChain(r, d);
  const bool sh = d.cfg.IsSelfHosted();

  sharedRoutes(r, d);

  // Site files and health.
  r.Get("/robots.txt", embeddedFile("robots.txt", "text/plain; charset=utf-8", "public, max-age=86400"));
  r.Get("/sw.js", serviceWorker);
  if (!sh) addSitemapRoutes(r, d.h);
  r.Get("/.well-known/jwks.json", bind(d.h, handler::JWKS));

  // First-run set-up of the self-hosted edition.
  if (sh) {
    r.Get("/setup", bind(d.h, handler::SHSetupPage));
    r.Post("/setup", bind(d.h, handler::SHSetupSubmit));
  }

  // Public home. The self-hosted edition has no public pages: its home is the application.
  if (sh) {
    r.Get("/", redirectTo("/app/", 302));
    r.Get("/nz", redirectTo("/app/", 302));
    r.Get("/nz/", redirectTo("/app/", 302));
    r.Get("/nz/register", redirectTo("/login", 302));
    r.Get("/nz/login", redirectTo("/login", 302));
  } else {
    // Australian visitors (by the country database, when one is in use) start on "/au/".
    r.Get("/", [&h = d.h](http::Request& req, http::Response& res) {
      res.Redirect(withQuery(handler::viewerCountry(h, req) == "AU" ? "/au/" : "/nz/", req), 302);
    });
    r.Get("/nz", redirectKeepingQuery("/nz/"));
    r.Get("/nz/", bind(d.h, handler::UIHomePage));
    addRealMeForwardRoute(r, d);
  }
  r.Get("/au", redirectKeepingQuery("/au/"));
  r.Get("/au/", bind(d.h, handler::UIHomePage));
  r.Get("/nz/set-language/{locale}", bind(d.h, handler::UISetLanguage));
  r.Get("/au/set-language/{locale}", bind(d.h, handler::UISetLanguage));

  // Property-manager directory (cloud edition).
  if (!sh) {
    r.Get("/find-a-pm", redirectTo("/property-managers", 301));
    addPMDirectoryRoutes(r, d.h, middleware::RateLimitContact(limits(d)));
  }
  // Imported property-manager profiles: their pages and flows (cloud edition).
  if (!sh) addPMProfileRoutes(r, d);

  // Terms, privacy and the other policies; the FAQ and the switching page. Both editions.
  addLegalRoutes(r, d.h);
  addLandingRoutes(r, d.h);
  if (!sh) addVisitorFormRoutes(r, d.h, middleware::RateLimitContact(limits(d)));
  // A manager's board of vacancies, a listed property's public page and its viewing request (cloud
  // edition).
  if (!sh) {
    r.Get("/vacancies", bind(d.h, handler::UIPMPublicVacancies));
    r.Get("/rent/{slug}", bind(d.h, handler::UIPMPublicListing));
    r.With(middleware::RateLimitContact(limits(d)))
        .Post("/rent/{slug}/book", bind(d.h, handler::UIPMPublicBookViewing));
  }
  // The exit survey of silent self-hosted instances, reached by a signed link (cloud edition).
  if (!sh) {
    r.Get("/exit-survey", bind(d.h, handler::UIExitSurveyPage));
    r.Post("/exit-survey", bind(d.h, handler::UIExitSurveyPost));
  }
  // Links of actions held until their e-mail is confirmed (the cloud's).
  if (!sh) {
    r.Get("/confirm/{token}", bind(d.h, handler::UIVerifyActionConfirm));
    r.Post("/confirm/{token}", bind(d.h, handler::UIVerifyActionRelease));
    r.Post("/confirm/{token}/spinup", bind(d.h, handler::UIVerifyActionSpinup));
  }
  // The public demo: the request form's post and the mailed link (cloud edition).
  if (!sh) {
    r.Post("/demo/request", bind(d.h, handler::UIDemoRequest));
    r.Get("/demo/start/{token}", bind(d.h, handler::UIDemoStart));
    r.Post("/demo/start/{token}", bind(d.h, handler::UIDemoStartPost));
  }

  // Public data pages.
  r.Get("/data/nz/rental-medians", bind(d.h, handler::UIDataRentalMedians));

  // The Xero link's page; the self-hosted edition offers no Xero link.
  if (!sh)
    for (const char* path : {"/integrations/xero", "/nz/integrations/xero", "/au/integrations/xero"})
      r.Get(path, bind(d.h, handler::UIIntegrationsXero));

  // Mail: unsubscribe links and webhooks.
  addMailRoutes(r, d.h);

  // The account holder's category unsubscribe links.
  addNotificationLinkRoutes(r, d.h);

  // The tenant's receipt preference and payment notice opt-out links.
  addTenantLinkRoutes(r, d.h);

  // Anyone checks a signature: by its id, a document's, an uploaded file's; the public key.
  addSignatureRoutes(r, d.h);

  // A tenant's inspection link: the record, its photos and the acknowledgement.
  addInspectionLinkRoutes(r, d.h);

  // Share links: the landing page, the one-time code and its verification.
  addPublicShareRoutes(r, d.h);

  // A management invitation's link: GET shows it, its buttons post the landlord's answer.
  addManagementInviteRoutes(r, d.h);

  // A landlord's owner portal: the code request, the link's page and its post, the portal, the PDFs.
  addOwnerPortalRoutes(r, d.h);

  // A referee's questionnaire link: the page and its post (cloud edition).
  if (!sh) addReferenceRespondRoutes(r, d.h);

  // A property transfer's link: GET shows the invitation, POST accepts it (cloud edition).
  if (!sh) {
    r.Get("/transfer/{token}", bind(d.h, handler::UIPropertyTransferAccept));
    r.Post("/transfer/{token}", bind(d.h, handler::UIPropertyTransferAcceptPost));
  }

  // The cloud end of the self-hosted instance link, and the releases instances update from.
  addInstanceLinkAPIRoutes(r, d.h);
  addReleaseRoutes(r, d.h);
  // The pages that present the self-hosted edition, and its install script (every edition).
  addSelfHostedPageRoutes(r, d.h);
  addAddressWorkerRoutes(r, d.h);

  // The bank's return of an open-banking consent: no session, the state row names the owner.
  addBankCallbackRoutes(r, d.h);

  // The bond service's identity provider returns here; the tenant answers a refund proposal.
  addBondPublicRoutes(r, d.h);

  // Xero's return from its authorisation (the owner travels in a signed cookie) and its webhook.
  addAccountingPublicRoutes(r, d.h);
  // The listing site's return from the member's authorisation.
  addTradeMePublicRoutes(r, d.h);

  // Sign-in and registration.
  r.Get("/app/auth/login", redirectWithRawQuery("/login"));
  r.Get("/app/auth/register", redirectWithRawQuery("/register"));
  addRegistrationRoutes(r, d.h, d.cfg, unlessSelfHosted(d.cfg, middleware::RateLimitRegister(limits(d))),
                        unlessSelfHosted(d.cfg, middleware::RateLimitResendVerification(limits(d))));
  auto signIn = makeAuth(d.h);
  // The sign-in limit per client address holds in both editions: an instance reachable from other
  // machines is guessed at as the cloud is.
  addAuthRoutes(r, signIn, d.cfg, middleware::RateLimitLogin(limits(d)), middleware::JSONCSRFGuard(),
                unlessSelfHosted(d.cfg, middleware::RateLimitForgotPassword(limits(d))));
  addGoogleRoutes(r, signIn, middleware::JSONCSRFGuard());

  // Test runs start every case with empty rate limiters.
  if (d.cfg.AppEnv == "test") {
    r.Post("/testing/flush-rate-limits", [&lim = limits(d)](http::Request&, http::Response& res) {
      middleware::ResetRateLimiters();
      lim.Reset();
      res.status = 204;
    });
    // The console's seed operator as it was made, for a test run's first sign-in.
    r.Post("/testing/reset-seed-account", bind(d.h, handler::TestingResetSeedAccount));
  }

  // The authenticated groups, each with its own chain after the global one.
  addOverlordGroup(r, d);
  APIResources api;
  addMiscAppGroup(r, d, signIn);
  addMainAppGroup(r, d, api);
  addAPIGroup(r, d, api);

  return r.Handler();
}

}  // namespace server
