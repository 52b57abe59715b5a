// The authentication cookies.
#include "auth/cookies.h"

#include <algorithm>
#include <cctype>

#include "auth/token.h"

namespace auth {
namespace {
// AncestorDomains gives ".b.c" while the cookie is written with "b.c"; removing one dot here lets
// AuthCookie take either spelling.
std::string stripDot(std::string_view d) {
  if (!d.empty() && d.front() == '.') d.remove_prefix(1);
  return std::string(d);
}
}  // namespace

bool IsSecureRequest(const http::Request& req) { return req.tls || req.headers.Get("X-Forwarded-Proto") == "https"; }

http::Cookie AuthCookie(const http::Request& req, std::string_view name, std::string value, int maxAge,
                        std::string_view domain) {
  http::Cookie c;
  c.name = std::string(name);
  c.value = std::move(value);
  c.path = "/";
  c.domain = stripDot(domain);
  // Zero and negative lifetimes both become the clearing value, so no caller can write a cookie
  // without a Max-Age by passing 0.
  c.maxAge = maxAge > 0 ? maxAge : -1;  // -1 writes "Max-Age=0"
  c.httpOnly = true;
  c.secure = IsSecureRequest(req);
  c.sameSite = http::SameSite::Lax;
  return c;
}

std::vector<std::string> AncestorDomains(std::string_view appDomain) {
  std::vector<std::string> out;
  if (appDomain.empty()) return out;
  std::vector<std::string_view> labels;
  size_t i = 0;
  // The last label has no dot after it, so it is pushed before the loop breaks: "a.b.c" gives a, b
  // and c.
  while (true) {
    size_t dot = appDomain.find('.', i);
    labels.push_back(appDomain.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i));
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  // Stops one label short of the end, so a.b.c yields ".a.b.c" and ".b.c" but not ".c", a
  // top-level domain on which browsers refuse cookies. A single label yields nothing.
  for (size_t first = 0; first + 1 < labels.size(); ++first) {
    std::string d;
    for (size_t j = first; j < labels.size(); ++j) {
      d += '.';
      d += labels[j];
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::string> SessionCookieDomains(std::string_view appDomain) {
  std::vector<std::string> out = AncestorDomains(appDomain);
  if (!appDomain.empty() && appDomain.find('.') == std::string_view::npos) out.push_back("." + std::string(appDomain));
  return out;
}

void ClearEverywhere(http::Response& res, const http::Request& req, std::string_view name, std::string_view appDomain) {
  // Browsers tell cookies apart by name, domain and path, so a clear removes only the copy with
  // the same Domain. That is why the host-only copy and each domain need a Set-Cookie of their
  // own.
  res.SetCookie(AuthCookie(req, name, "", 0));
  for (const auto& d : SessionCookieDomains(appDomain)) res.SetCookie(AuthCookie(req, name, "", 0, d));
}

void SetSessionCookie(http::Response& res, const http::Request& req, std::string_view ownerID,
                      std::string_view secretKey, std::string_view appDomain, std::int64_t sessionStart,
                      const runtime::Clock& clock, std::int64_t generation) {
  std::string token;
  try {
    token = SignToken(ownerID, secretKey, sessionStart, clock, generation);
  } catch (const std::exception&) {
    // Returning before any SetCookie leaves the cookie the browser already holds untouched, the
    // host-only copy included.
    return;
  }
  if (appDomain.empty()) {
    res.SetCookie(AuthCookie(req, kSessionCookie, std::move(token), kSessionLifetime));
    return;
  }
  // A host-only cookie left from earlier would be sent next to the domain cookie under the same
  // name, and the server could read the old one; it is expired before the new one is written.
  res.SetCookie(AuthCookie(req, kSessionCookie, "", 0));
  res.SetCookie(AuthCookie(req, kSessionCookie, std::move(token), kSessionLifetime, appDomain));
}

void ClearSessionCookie(http::Response& res, const http::Request& req) {
  res.SetCookie(AuthCookie(req, kSessionCookie, "", 0));
}

void SetAdminCookie(http::Response& res, const http::Request& req, std::string_view sessionSecret) {
  http::Cookie c = AuthCookie(req, kAdminCookie, std::string(sessionSecret), static_cast<int>(kAdminCookieLifetime));
  // AuthCookie sets Lax for all cookies, so the stricter value has to be put in afterwards.
  c.sameSite = http::SameSite::Strict;
  res.SetCookie(c);
}

void ClearAdminCookie(http::Response& res, const http::Request& req) {
  // This clear goes out as Lax although the cookie was set Strict; SameSite is not part of a
  // cookie's identity, so it still replaces it.
  res.SetCookie(AuthCookie(req, kAdminCookie, "", 0));
}

void SetApplicantCookie(http::Response& res, const http::Request& req, std::string_view profileID,
                        std::string_view secretKey, std::string_view domain, const runtime::Clock& clock,
                        std::int64_t generation) {
  std::string token;
  try {
    token = SignApplicantToken(profileID, secretKey, clock, generation);
  } catch (const std::exception&) {
    return;
  }
  // An empty domain leaves the Domain attribute out, which makes the cookie host-only.
  res.SetCookie(AuthCookie(req, kApplicantCookie, std::move(token), kApplicantLifetime, domain));
}

void ClearApplicantCookie(http::Response& res, const http::Request& req, std::string_view domain) {
  // Clears the copy on the domain as well as a host-only one, since either may have been written,
  // depending on the domain given to SetApplicantCookie.
  res.SetCookie(AuthCookie(req, kApplicantCookie, "", 0, domain));
  res.SetCookie(AuthCookie(req, kApplicantCookie, "", 0));
}

http::Cookie pendingCookie(std::string token, const http::Request& req) {
  return AuthCookie(req, kPendingCookie, std::move(token), kPendingLifetime);
}

http::Cookie deviceCookie(std::string token, const http::Request& req) {
  return AuthCookie(req, kDeviceCookie, std::move(token), kDeviceLifetime);
}

bool isKnownDevice(const http::Request& req, std::string_view ownerID, std::string_view secretKey,
                   const runtime::Clock& clock) {
  auto c = req.Cookie(kDeviceCookie);
  if (!c || c->empty()) return false;
  auto sub = VerifyDeviceToken(*c, secretKey, clock);
  // A valid token is not enough: it must name this owner, so a browser remembered for one account
  // is not a known device for another.
  return sub && *sub == ownerID;
}

}  // namespace auth

namespace auth {

std::string ExtractSubdomain(std::string_view host, std::string_view appDomain) {
  // The length is measured on the text as received, so surrounding blanks and the port count
  // towards the 255.
  if (host.empty() || host.size() > 255) return {};
  while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.remove_suffix(1);
  std::string h = http::SplitHostPort(host);
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading dot makes the match end at a label boundary; without it "notexample.nz" would pass
  // as a host under "example.nz".
  std::string suffix = "." + std::string(appDomain);
  for (auto& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Requiring more than the suffix's length guarantees a label of at least one character, which
  // front() and back() below rely on.
  if (appDomain.empty() || h.size() <= suffix.size() || !h.ends_with(suffix)) return {};
  std::string label = h.substr(0, h.size() - suffix.size());
  // 63 characters is the DNS limit for one label.
  if (label == "www" || label.size() > 63) return {};
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!ok(label.front()) || !ok(label.back())) return {};
  // A dot is refused here as well, so "a.b" under the domain does not count as one label.
  for (char c : label)
    if (!ok(c) && c != '-') return {};
  return label;
}

}  // namespace auth
