// The sign-in routes.
#include "server/auth_routes.h"

#include <string>

#include "antispam/antispam.h"
#include "handler/auth/owners_api.h"
#include "handler/auth/register.h"
#include "handler/banking/presync.h"
#include "handler/guards.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "oidc/oidc.h"
#include "runtime/log.h"

namespace server {
namespace {
using Method = void (handler::Auth::*)(http::Request&, http::Response&);
// Turns a member function of Auth into a route handler. The lambda copies the shared pointer, so
// the Auth object lives as long as a route still holds it, even after the caller has dropped its
// own pointer.
http::HandlerFunc on(const std::shared_ptr<handler::Auth>& a, Method m) {
  return [a, m](http::Request& req, http::Response& res) { ((*a).*m)(req, res); };
}
// Stands in for a limiter or guard that was not given: it hands the request straight on, so the
// routes below are registered in the same way with or without one.
void passThrough(http::Request& req, http::Response& res, const http::HandlerFunc& next) { next(req, res); }
}  // namespace

std::shared_ptr<handler::Auth> makeAuth(handler::Handler& h, handler::AuthServices svc) {
  // Mail goes out through the SMTP settings when a host is configured.
  if (!svc.sendMail && h.Cfg && !h.Cfg->SMTPHost.empty()) {
    svc.sendMail = [&h](const std::string& to, const std::string& subject, const std::string& body) {
      // A failed send is logged and goes no further, so the request that caused the mail carries
      // on. The log entry has the subject and the error but not the recipient or the body. When
      // mailSender returns null, nothing is sent and nothing is logged.
      try {
        if (auto m = handler::mailSender(h, "account_security")) m->SendWithCC(to, "", subject, body);
      } catch (const std::exception& e) {
        logging::Warn("auth: mail not sent", {{"subject", subject}, {"err", e.what()}});
      }
    };
  }
  // The cloud's sign-in forms carry the anti-spam fields; the self-hosted edition has none.
  if (h.Cfg && !h.Cfg->IsSelfHosted() && !svc.antispamVerify) {
    // The three functions are set as a group, decided by antispamVerify alone. A caller with its
    // own verify must therefore bring its own challenge and fields too, and one that sets only
    // those two has them replaced here.
    svc.antispamChallenge = [&h] { return antispam::Challenge(h.cfg().SecretKey, h.clock()); };
    svc.antispamFields = [](const std::string& token) { return antispam::HiddenFields(token); };
    svc.antispamVerify = [&h](const http::Request& req) { return verifyAntispam(h, req); };
  }
  // Sign-in with Google: one OpenID Connect client (its cached keys) for every router.
  if (!h.Google && h.Cfg && !h.Cfg->IsSelfHosted() && !h.Cfg->GoogleClientID.empty()) {
    // The client is stored on the handler, not in svc. A second makeAuth on the same handler finds
    // h.Google set and keeps it, as it does one the caller put there beforehand.
    oidc::Settings s;
    s.clientID = h.Cfg->GoogleClientID;
    s.clientSecret = h.Cfg->GoogleClientSecret;
    // Assigned only when configured, so an empty setting leaves the default of oidc::Settings in
    // place.
    if (!h.Cfg->GoogleDiscoveryURL.empty()) s.discoveryURL = h.Cfg->GoogleDiscoveryURL;
    s.clock = h.Clock;
    h.Google = oidc::NewHTTPClient(std::move(s));
  }
  // The cloud's sign-in pre-sync of Akahu feeds on likely rent days.
  if (!svc.preSync && h.Cfg && !h.Cfg->IsSelfHosted() && !h.Cfg->AkahuAppToken.empty())
    svc.preSync = [&h](const std::string& ownerID) { handler::PreSyncForOwner(h, ownerID); };
  return std::make_shared<handler::Auth>(h, std::move(svc));
}

// A null limiter or guard is allowed and leaves its routes without that check. The sign-in and
// recovery pages are put on r directly, outside loginLimiter; only the posts that try a password
// or code go through it.
void addAuthRoutes(http::Router& r, const std::shared_ptr<handler::Auth>& a, const runtime::Config& cfg,
                   http::Middleware loginLimiter, http::Middleware jsonGuard, http::Middleware forgotLimiter) {
  using A = handler::Auth;
  r.Get("/login", on(a, &A::UILoginPage));
  r.Get("/au/login", on(a, &A::UILoginPage));
  // The self-hosted edition answers /nz/login with a redirect to /login.
  if (!cfg.IsSelfHosted()) r.Get("/nz/login", on(a, &A::UILoginPage));
  // Every password or code guess counts against the same sign-in limit.
  http::Router guessed = loginLimiter ? r.With(loginLimiter) : r.With(passThrough);
  guessed.Post("/app/auth/login", on(a, &A::UILogin));
  guessed.Post("/app/auth/2fa", on(a, &A::UILoginTOTP));
  r.Get("/login/2fa", on(a, &A::UILoginTOTPPage));
  r.Get("/login/2fa/recover", on(a, &A::UITOTPRecoveryStart));
  r.Get("/login/2fa/recover/verify", on(a, &A::UITOTPRecoveryVerify));
  r.Get("/login/2fa/recover/verify/{token}", on(a, &A::UITOTPRecoveryVerify));
  // Both forms of the path, with and without the token, have to stay on the limited router, or
  // code guesses through one of them would go uncounted.
  guessed.Post("/login/2fa/recover/verify", on(a, &A::UITOTPRecoverySubmit));
  guessed.Post("/login/2fa/recover/verify/{token}", on(a, &A::UITOTPRecoverySubmit));
  // /auth/login gets loginLimiter in addition to this guard, the same limiter the form posts use.
  // /auth/logout tests no password and takes the guard alone.
  http::Router json = jsonGuard ? r.With(jsonGuard) : r.With(passThrough);
  (loginLimiter ? json.With(loginLimiter) : json).Post("/auth/login", on(a, &A::Login));
  json.Post("/auth/logout", on(a, &A::Logout));
  // A forgotten password: the request counts against its own limit where one is given; the reset
  // link's page and its post have none of their own.
  http::Router forgot = forgotLimiter ? r.With(forgotLimiter) : r.With(passThrough);
  forgot.Get("/forgot-password", on(a, &A::UIForgotPasswordPage));
  forgot.Post("/forgot-password", on(a, &A::UIForgotPasswordSubmit));
  r.Get("/reset-password", on(a, &A::UIResetPasswordPage));
  r.Get("/reset-password/{token}", on(a, &A::UIResetPasswordPage));
  r.Post("/reset-password", on(a, &A::UIResetPasswordSubmit));
  r.Post("/reset-password/{token}", on(a, &A::UIResetPasswordSubmit));
}

// Calls addActivationRoutes itself, so a router that gets this set must not be given the
// activation routes a second time.
void addRegistrationRoutes(http::Router& r, handler::Handler& h, const runtime::Config& cfg,
                           http::Middleware registerLimiter, http::Middleware resendLimiter) {
  // Adapts a free handler function to the router. The inner lambda copies f, because the parameter
  // is gone once bound returns, but refers to h, which must outlive the router.
  auto bound = [&h](void (*f)(handler::Handler&, http::Request&, http::Response&)) {
    return [&h, f](http::Request& req, http::Response& res) { f(h, req, res); };
  };
  r.Get("/register", bound(handler::UIRegisterPage));
  r.Get("/au/register", bound(handler::UIRegisterPage));
  // The self-hosted edition answers /nz/register with a redirect to /login.
  if (!cfg.IsSelfHosted()) r.Get("/nz/register", bound(handler::UIRegisterPage));
  r.Get("/register/r/{token}", bound(handler::UIRegisterWithRefPage));
  r.Get("/register/prefill/{token}", bound(handler::UIRegisterPrefillOnly));
  http::Router limited = registerLimiter ? r.With(registerLimiter) : r.With(passThrough);
  // The form post and the /owners post share registerLimiter, so neither is a way to register
  // outside the limit.
  limited.Post("/app/auth/register", bound(handler::UIRegister));
  limited.Post("/owners", bound(handler::RegisterOwner));
  (resendLimiter ? r.With(resendLimiter) : r.With(passThrough))
      .Post("/resend-verification", bound(handler::UIResendVerification));
  // Team invitations (404 in the self-hosted edition).
  r.Get("/invite/{token}", bound(handler::UIInvitePage));
  r.Get("/invite/{token}/{prefillToken}", bound(handler::UIInvitePageWithPrefill));
  r.Post("/invite/{token}", bound(handler::UIInviteAccept));
  // Accounts opened by a property transfer (both editions).
  addActivationRoutes(r, h);
  r.Get("/verify-email", bound(handler::UIVerifyEmail));
  r.Get("/verify-email/{token}", bound(handler::UIVerifyEmail));
  r.Post("/verify-email/{token}", bound(handler::UIVerifyEmailConfirm));
}

// Takes neither a config nor a limiter, so a router that calls it directly gets the same paths as
// the landlord router. Accepting and declining each have a page and a post at one address.
void addActivationRoutes(http::Router& r, handler::Handler& h) {
  auto bound = [&h](void (*f)(handler::Handler&, http::Request&, http::Response&)) {
    return [&h, f](http::Request& req, http::Response& res) { f(h, req, res); };
  };
  r.Get("/activate/{token}", bound(handler::UIActivatePage));
  r.Post("/activate/{token}", bound(handler::UIActivateSubmit));
  r.Get("/activate/{token}/decline", bound(handler::UIActivateDeclinePage));
  r.Post("/activate/{token}/decline", bound(handler::UIActivateDecline));
}

// Has no config parameter, so /nz/register is added in either edition, unlike in
// addRegistrationRoutes. Both functions register /register and /resend-verification, so they
// belong on different routers.
void addPMRegistrationRoutes(http::Router& r, handler::Handler& h, http::Middleware registerLimiter,
                             http::Middleware resendLimiter) {
  auto bound = [&h](void (*f)(handler::Handler&, http::Request&, http::Response&)) {
    return [&h, f](http::Request& req, http::Response& res) { f(h, req, res); };
  };
  http::Router limited = registerLimiter ? r.With(registerLimiter) : r.With(passThrough);
  // The std::string type matters: the list holds plain literals, and two of those cannot be joined
  // with +. The empty entry gives /register, the next /nz/register.
  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/register", bound(handler::UIPMPublicRegisterPage));
    limited.Post(p + "/register", bound(handler::UIPMPublicRegister));
  }
  (resendLimiter ? r.With(resendLimiter) : r.With(passThrough))
      .Post("/resend-verification", bound(handler::UIResendVerification));
}

// With prefix "/app" the first path is /app/auth/logout, with "" it is /auth/logout. The empty
// prefix is meant for a router mounted at /app; on the root router it would meet the JSON logout
// of addAuthRoutes.
void addAuthAppRoutes(http::Router& app, const std::shared_ptr<handler::Auth>& a, std::string_view prefix) {
  using A = handler::Auth;
  const std::string p(prefix);
  app.Post(p + "/auth/logout", on(a, &A::UILogout));
  app.Post(p + "/auth/exit-impersonate", on(a, &A::UIExitImpersonate));
  app.Get(p + "/switch-account", on(a, &A::UISwitchAccountPage));
  app.Post(p + "/switch-account", on(a, &A::UISwitchAccountSet));
  app.Post(p + "/switch-account/leave", on(a, &A::UISwitchAccountLeave));
  app.Post(p + "/switch-account/clear", on(a, &A::UISwitchAccountClear));
}

// Tests the same two conditions under which makeAuth builds the Google client, so the two need to
// change together. A configured address wins over the built-in constant.
std::string oneTapGSIClientURL(const runtime::Config& cfg) {
  if (cfg.IsSelfHosted() || cfg.GoogleClientID.empty()) return "";
  return cfg.GoogleGSIClientURL.empty() ? std::string(oidc::kGoogleGSIClientURL) : cfg.GoogleGSIClientURL;
}

void addGoogleRoutes(http::Router& r, const std::shared_ptr<handler::Auth>& a, http::Middleware jsonGuard) {
  using A = handler::Auth;
  r.Get("/auth/google", on(a, &A::UIGoogleAuth));
  // This path and /auth/google/callback end in the same handler, so either can serve as the
  // redirect address registered with Google.
  r.Get("/callback/google", on(a, &A::UIGoogleCallback));
  r.Get("/auth/google/callback", on(a, &A::UIGoogleCallback));
  r.Get("/auth/google/onetap.js", on(a, &A::UIGoogleOneTapJS));
  r.Get("/auth/google/onetap/nonce", on(a, &A::UIGoogleOneTapNonce));
  (jsonGuard ? r.With(jsonGuard) : r.With(passThrough)).Post("/auth/google/onetap", on(a, &A::UIGoogleOneTap));
}

}  // namespace server
