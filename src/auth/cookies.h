// The authentication cookies: writers and clearers of tb_session, tb_admin, tb_applicant,
// tb_device and tb_2fa_pending, the Secure rule, the domains a cookie may live on, and the
// remembered-device test.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace auth {

inline constexpr std::string_view kSessionCookie = "tb_session";
inline constexpr std::string_view kAdminCookie = "tb_admin";
inline constexpr std::string_view kApplicantCookie = "tb_applicant";
inline constexpr std::string_view kImpersonateCookie = "tb_impersonate";
inline constexpr std::string_view kDeviceCookie = "tb_device";
inline constexpr std::string_view kPendingCookie = "tb_2fa_pending";
inline constexpr std::string_view kActingAsCookie = "tb_acting_as";
inline constexpr std::string_view kOAuthConnectCookie = "tb_oauth_connect";

// Secure applies when the request came over TLS or its X-Forwarded-Proto is exactly "https".
bool IsSecureRequest(const http::Request& req);

// An authentication cookie: Path "/", HttpOnly, SameSite=Lax, Secure by the rule above.
// domain is written without a leading dot ("" = host-only); maxAge 0 makes a clearing cookie.
http::Cookie AuthCookie(const http::Request& req, std::string_view name, std::string value, int maxAge,
                        std::string_view domain = "");

// The cookie domains on which a cookie set for the application may live, each with a leading
// dot, longest first: for a.b.c ".a.b.c" and ".b.c"; none for an empty or single-label domain.
std::vector<std::string> AncestorDomains(std::string_view appDomain);

// Every domain the session cookie may have been written on: AncestorDomains, plus the
// application domain itself when it is a single label (the self-hosted host name), because
// SetSessionCookie writes the cookie with that Domain and a host-only clear does not reach it
// in every browser.
std::vector<std::string> SessionCookieDomains(std::string_view appDomain);

// Expires the cookie host-only, then once on each domain of SessionCookieDomains.
void ClearEverywhere(http::Response& res, const http::Request& req, std::string_view name, std::string_view appDomain);

// Signs a session token (sessionStart 0 = a new session starting now; generation: the owner's
// session generation, see auth/sessions.h) and writes tb_session:
// with an application domain, first a clearing host-only copy, then the cookie on the domain;
// without one, a single host-only cookie. A signing failure writes nothing.
void SetSessionCookie(http::Response& res, const http::Request& req, std::string_view ownerID,
                      std::string_view secretKey, std::string_view appDomain, std::int64_t sessionStart = 0,
                      const runtime::Clock& clock = runtime::SystemClock(), std::int64_t generation = 0);
// A clearing host-only tb_session.
void ClearSessionCookie(http::Response& res, const http::Request& req);

// tb_admin holds the random secret of a console session (auth/admin_sessions.h), SameSite Strict,
// for the session's twelve hours at most; it is written once, at sign-in, and never renewed: the
// session row decides whether it still opens anything.
inline constexpr std::int64_t kAdminCookieLifetime = 43200;
void SetAdminCookie(http::Response& res, const http::Request& req, std::string_view sessionSecret);
void ClearAdminCookie(http::Response& res, const http::Request& req);

// tb_applicant on "." + domain when a domain is given, else host-only; generation: the profile's
// session generation (tenant_profiles.session_generation), which the session must still match.
void SetApplicantCookie(http::Response& res, const http::Request& req, std::string_view profileID,
                        std::string_view secretKey, std::string_view domain = "",
                        const runtime::Clock& clock = runtime::SystemClock(), std::int64_t generation = 0);
// Two clearing tb_applicant cookies: on the domain (host-only when none), then host-only.
void ClearApplicantCookie(http::Response& res, const http::Request& req, std::string_view domain = "");

// The tb_2fa_pending (5 minutes) and tb_device (14 days) cookies around signed tokens, host-only.
http::Cookie pendingCookie(std::string token, const http::Request& req);
http::Cookie deviceCookie(std::string token, const http::Request& req);

// True when the request's first tb_device cookie holds a valid device token naming ownerID.
bool isKnownDevice(const http::Request& req, std::string_view ownerID, std::string_view secretKey,
                   const runtime::Clock& clock = runtime::SystemClock());

}  // namespace auth

namespace auth {
// The account subdomain label of a host under the application domain, lower-cased; empty when
// the host (trimmed, lower-cased, without its port, under 256 characters) is not one DNS label
// other than "www" followed by "." and the domain.
std::string ExtractSubdomain(std::string_view host, std::string_view appDomain);
}  // namespace auth
