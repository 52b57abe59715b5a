// The applicant portal's router ("apply." and "apply-au." hosts): its chain, its own small answers
// (legal-page and sign-in redirects, robots), and the signed-in routes under each country prefix.
#include <string>

#include "handler/language.h"
#include "handler/portals/applicant_auth.h"
#include "handler/portals/applicant_home.h"
#include "handler/properties/address.h"
#include "i18n/middleware.h"
#include "middleware/csrf.h"
#include "middleware/ratelimit.h"
#include "middleware/security_headers.h"
#include "middleware/session_auth.h"
#include "middleware/sticky_primary.h"
#include "server/applicant_profile_routes.h"
#include "server/auth_routes.h"
#include "server/routes.h"
#include "server/tenant_portal_routes.h"
#include "server/tradie_portal_routes.h"

namespace server {
namespace {

// Where the legal pages are read when no application domain is set.
constexpr std::string_view kDefaultMainDomain = "tallowbrook.nz";

void applicantRobots(http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.headers.Set("Cache-Control", "public, max-age=86400");
  res.body =
      "User-agent: *\n"
      "Disallow: /apply/api/\n"
      "Disallow: /apply/shares/\n"
      "Disallow: /apply/my-tenancy\n"
      "Disallow: /apply/maintenance\n"
      "Disallow: /apply/applications\n";
}

// 303 to target + "?" + the raw query, the "?" even when the query is empty.
http::HandlerFunc withRawQuery(std::string target) {
  return [target = std::move(target)](http::Request& req, http::Response& res) {
    res.Redirect(target + "?" + req.rawQuery, 303);
  };
}

// The account pages seen without a session below prefix ("", "/nz" or "/au"): sign-in,
// registration (an applicant's, a tradesperson's), the invitation link, verification and the
// forgotten password.
void applicantAccountRoutes(http::Router& r, const RouterDeps& d, const std::string& p) {
  r.Get(p + "/", bind(d.h, handler::UIApplicantLandingPage));
  r.Get(p + "/apply/login", bind(d.h, handler::UIApplicantLoginPage));
  r.With(middleware::RateLimitLogin(limits(d))).Post(p + "/apply/auth/login", bind(d.h, handler::UIApplicantLogin));
  r.Get(p + "/apply/register", bind(d.h, handler::UIApplicantRegisterPage));
  r.Get(p + "/apply/register/{refCode}", bind(d.h, handler::UIApplicantRegisterPage));
  r.With(middleware::RateLimitRegister(limits(d)))
      .Post(p + "/apply/auth/register", bind(d.h, handler::UIApplicantRegister));
  r.Get(p + "/apply/i/{token}", bind(d.h, handler::UIApplicantInviteRegister));
  // A tradesperson's own sign-up, from the link of a landlord's invitation.
  r.Get(p + "/tradie/register", bind(d.h, handler::UITradieRegisterPage));
  r.With(middleware::RateLimitRegister()).Post(p + "/tradie/register", bind(d.h, handler::UITradieRegister));
  r.Get(p + "/apply/verify-email", bind(d.h, handler::UIApplicantVerifyEmail));
  r.Get(p + "/apply/verify-email/{token}", bind(d.h, handler::UIApplicantVerifyEmail));
  r.Post(p + "/apply/verify-email/{token}", bind(d.h, handler::UIApplicantVerifyEmailConfirm));
  http::Router forgot = r.With(middleware::RateLimitForgotPassword(limits(d)));
  forgot.Get(p + "/apply/forgot-password", bind(d.h, handler::UIApplicantForgotPasswordPage));
  forgot.Post(p + "/apply/forgot-password", bind(d.h, handler::UIApplicantForgotPasswordSubmit));
  r.Get(p + "/apply/reset-password", bind(d.h, handler::UIApplicantResetPasswordPage));
  r.Get(p + "/apply/reset-password/{token}", bind(d.h, handler::UIApplicantResetPasswordPage));
  r.Post(p + "/apply/reset-password", bind(d.h, handler::UIApplicantResetPasswordSubmit));
  r.Post(p + "/apply/reset-password/{token}", bind(d.h, handler::UIApplicantResetPasswordSubmit));
}

// The portal's pages for signed-in applicants below prefix ("", "/nz" or "/au"); the applicant
// features register theirs here.
void applicantSignedInRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (!d.cfg.IsSelfHosted()) {
    g.Post(p + "/apply/auth/logout", bind(d.h, handler::UIApplicantLogout));
    g.Get(p + "/apply/dashboard", bind(d.h, handler::UIApplicantDashboard));
    g.Get(p + "/apply/contact", bind(d.h, handler::UIApplicantContactPage));
    g.Post(p + "/apply/contact", bind(d.h, handler::UIApplicantContactSubmit));
    g.With(middleware::RateLimitResendVerification(limits(d)))
        .Post(p + "/apply/resend-verify-email", bind(d.h, handler::UIApplicantResendVerifyEmail));
  }
  // Address type-ahead and postal look-up, served as on the landlord's forms.
  g.Get(p + "/apply/api/address-suggest", bind(d.h, handler::UIAddressSuggest));
  g.Get(p + "/apply/api/address-nzpost", bind(d.h, handler::UIAddressNZPost));
  g.Get(p + "/apply/api/address-nzpost-details", bind(d.h, handler::UIAddressNZPostDetails));
  addApplicantProfileRoutes(g, d, p);
}

}  // namespace

http::HandlerFunc buildApplicantRouter(const RouterDeps& d) {
  http::Router r;
  useChainStart(r, d);
  r.Use(stickyPrimary(d));
  r.Use(geoGate(newGeoBlocker(d)));
  r.Use(middleware::SecurityHeaders(oneTapGSIClientURL(d.cfg)));
  r.Use(middleware::MaxBody());
  r.Use(middleware::CSRFProtectWithDomain(d.cfg.AppDomain));
  r.Use(i18n::Middleware(handler::langCookieDomain(d.cfg)));
  r.Use(jurisdictionMiddleware(d.cfg));
  r.Use(globalRateLimit(d));

  sharedRoutes(r, d);

  // The legal pages are always read on the main site.
  const std::string mainDomain = d.cfg.AppDomain.empty() ? std::string(kDefaultMainDomain) : d.cfg.AppDomain;
  r.Get("/privacy", redirectTo("https://" + mainDomain + "/privacy", 302));
  r.Get("/terms", redirectTo("https://" + mainDomain + "/terms", 302));
  r.Get("/robots.txt", applicantRobots);
  // The activation links of accounts opened by a property transfer work on this host too.
  addActivationRoutes(r, d.h);
  // Sign-in with Google starts and ends here too (Google returns to the main host).
  addGoogleRoutes(r, makeAuth(d.h), middleware::JSONCSRFGuard());

  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/apply/auth/login", withRawQuery(p + "/apply/login"));
    r.Get(p + "/apply/auth/register", withRawQuery(p + "/apply/register"));
    // The applicant accounts live in the cloud edition only.
    if (!d.cfg.IsSelfHosted()) applicantAccountRoutes(r, d, p);
    addApplicantPublicShareRoutes(r, d, p);
    r.Group([&](http::Router& g) {
      g.Use(middleware::NewApplicantAuth(d.db, d.cfg.SecretKey, d.cfg.AppDomain, d.h.clock()));
      applicantSignedInRoutes(g, d, p);
      addTenantPortalRoutes(g, d, p);
      tradiePortalRoutes(g, d, p);
    });
  }
  return r.Handler();
}

}  // namespace server
