// The sign-in routes of the landlord router: the public pages and posts, and the few routes that
// belong inside the authenticated /app group.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "handler/auth/auth.h"
#include "http/router.h"
#include "runtime/config.h"

namespace server {

// The sign-in feature object shared by both route sets. Without a mail function of its own it
// sends through the SMTP settings when an SMTP host is configured; in the cloud edition its forms
// carry the anti-spam fields (antispam::Challenge, HiddenFields, Verify).
std::shared_ptr<handler::Auth> makeAuth(handler::Handler& h, handler::AuthServices svc = {});

// GET /login, /au/login (and /nz/login in the cloud edition), POST /app/auth/login and
// /app/auth/2fa, GET /login/2fa, the recovery routes under /login/2fa/recover, and the JSON POST
// /auth/login and /auth/logout (through jsonGuard when one is given). loginLimiter, when given,
// counts the posts that test a password or code: /app/auth/login, /app/auth/2fa, /auth/login and
// both /login/2fa/recover/verify posts. GET and POST /forgot-password go through forgotLimiter
// when one is given; GET and POST /reset-password[/{token}] have no limiter of their own. These run
// without a session, outside the /app group.
void addAuthRoutes(http::Router& r, const std::shared_ptr<handler::Auth>& a, const runtime::Config& cfg,
                   http::Middleware loginLimiter = nullptr, http::Middleware jsonGuard = nullptr,
                   http::Middleware forgotLimiter = nullptr);

// Registration and verification on the landlord router: GET /register, /au/register (and
// /nz/register in the cloud edition), /register/r/{token}, /register/prefill/{token}; POST
// /app/auth/register and POST /owners through registerLimiter; POST /resend-verification through
// resendLimiter; GET /verify-email[/{token}] and POST /verify-email/{token}.
void addRegistrationRoutes(http::Router& r, handler::Handler& h, const runtime::Config& cfg,
                           http::Middleware registerLimiter, http::Middleware resendLimiter);

// GET and POST /activate/{token} and /activate/{token}/decline (the landlord router adds them
// through addRegistrationRoutes; the applicant portal's router serves them too).
void addActivationRoutes(http::Router& r, handler::Handler& h);

// The property-manager host's registration: GET and POST /register under "", "/nz" and "/au" (the
// post through registerLimiter) and POST /resend-verification through resendLimiter.
void addPMRegistrationRoutes(http::Router& r, handler::Handler& h, http::Middleware registerLimiter,
                             http::Middleware resendLimiter);

// Sign-in with Google, on the landlord and the applicant routers: GET /auth/google,
// /callback/google, /auth/google/callback, /auth/google/onetap.js, /auth/google/onetap/nonce, and
// POST /auth/google/onetap through jsonGuard (JSON or an X-CSRF-Token header).
void addGoogleRoutes(http::Router& r, const std::shared_ptr<handler::Auth>& a, http::Middleware jsonGuard);

// The Google Identity Services library the One Tap loader brings in (the content security policy
// allows it); empty where One Tap is off (self-hosted edition, no client id).
std::string oneTapGSIClientURL(const runtime::Config& cfg);

// POST /auth/logout and /auth/exit-impersonate, GET and POST /switch-account and POST
// /switch-account/leave and /switch-account/clear, below prefix: "/app" on the landlord router
// itself, "" on a router mounted at /app. They must run after the /app group's authentication.
void addAuthAppRoutes(http::Router& app, const std::shared_ptr<handler::Auth>& a, std::string_view prefix = "");

}  // namespace server
