// The self-hosted flag and the cloud guard for accounts served by a self-hosted instance.
#include "middleware/selfhosted.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <stdexcept>

#include "http/cookie.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace middleware {
namespace {

constexpr std::string_view kForbidden = "Forbidden: self-hosted accounts manage data in the local app, not the cloud.";
// Where a GET goes when the account's instance address is unknown: the page about the edition.
constexpr std::string_view kNoInstanceTarget = "/self-hosted";

// substr shortens the count when s is shorter than p, so a short s compares unequal instead of
// being read past its end.
bool selfhostedStartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// HMAC-SHA-256 over a fixed label and the three fields, as 64 hex digits. Signing and verifying
// both call this, so both must pass the address in its unescaped form.
std::string macHex(std::string_view key, std::string_view ownerID, std::string_view expiry, std::string_view url) {
  std::string msg = "sh_return_url";
  for (auto part : {ownerID, expiry, url}) {
    // The zero byte marks where a field starts. Without it, owner "ab" with expiry "1" and owner
    // "a" with expiry "b1" would give the same message and so the same signature.
    msg += '\0';
    msg += part;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
            msg.size(), out, &len))
    throw std::runtime_error("selfhosted: sign return address: HMAC failed");
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(out), len));
}

long long unixSeconds(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Prefers the path as it was sent, so percent-escapes reach the instance unchanged. The "?" is
// added only for a non-empty query.
std::string requestURI(const http::Request& req) {
  std::string uri = req.rawPath.empty() ? req.path : req.rawPath;
  if (!req.rawQuery.empty()) uri += "?" + req.rawQuery;
  return uri;
}

}  // namespace

http::Middleware SetSelfHosted() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.selfHosted = true;
    next(req, res);
  };
}

bool IsSelfHosted(const http::RequestContext& ctx) { return ctx.selfHosted; }

// o goes into the SQL text as it stands, so it must be a fixed alias such as "o". COALESCE turns a
// NULL plan into false instead of NULL.
std::string SHAccountColumnsSQL(std::string_view o) {
  const std::string mark = "COALESCE(" + std::string(o) + ".plan, '') = 'self_hosted'";
  // DESC alone would put NULLs first in PostgreSQL, and a machine never seen would win; NULLS LAST
  // prevents that. The outer COALESCE gives "" when no machine has an address.
  return mark + ", CASE WHEN " + mark +
         " THEN COALESCE((SELECT m.base_url FROM self_hosted_machines m WHERE m.owner_id = " + std::string(o) +
         ".id AND m.base_url IS NOT NULL ORDER BY m.last_seen_at DESC NULLS LAST LIMIT 1), '') ELSE '' END";
}

SHAccountLookup StoreSHAccountLookup(store::Store& db) {
  // Holds the store by reference, so the store must outlive the returned function.
  return [&db](const std::string& ownerID) {
    // When no owner row matches, TryScan leaves these defaults in place, and the account counts as
    // not served by an instance.
    SHAccount a;
    db.WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
      q.QueryRow("SELECT " + SHAccountColumnsSQL("o") + " FROM owners o WHERE o.id = $1", {store::NormalizeID(ownerID)})
          .TryScan(a.servedByInstance, a.baseURL);
    });
    return a;
  };
}

// Builds "v1.<expiry>.<mac>.<escaped address>". At 1750000000 the expiry is 1750003600.
std::string signSHReturnURL(std::string_view secretKey, std::string_view ownerID, std::string_view url,
                            runtime::TimePoint now) {
  std::string expiry = std::to_string(unixSeconds(now) + kSHReturnMaxAge);
  // The address comes last because it contains dots itself; the reader splits at the first two
  // only. Escaping keeps characters such as ";" from ending the cookie value.
  return "v1." + expiry + "." + macHex(secretKey, ownerID, expiry, url) + "." + http::QueryEscape(url);
}

std::string verifySHReturnURL(std::string_view secretKey, std::string_view ownerID, std::string_view value,
                              runtime::TimePoint now) {
  if (ownerID.empty() || !selfhostedStartsWith(value, "v1.")) return {};
  value.remove_prefix(3);
  size_t d1 = value.find('.');
  if (d1 == std::string_view::npos) return {};
  // Dots after this second one belong to the address, as in "home.example".
  size_t d2 = value.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return {};
  std::string_view expiry = value.substr(0, d1), mac = value.substr(d1 + 1, d2 - d1 - 1);
  auto url = http::Unescape(value.substr(d2 + 1), true);
  // Eighteen digits stay below the largest long long, about 9.2e18, so the loop below cannot
  // overflow.
  if (!url || expiry.empty() || expiry.size() > 18) return {};
  long long exp = 0;
  for (char c : expiry) {
    if (c < '0' || c > '9') return {};
    exp = exp * 10 + (c - '0');
  }
  // The second of expiry itself is still accepted; the next one is not.
  if (exp < unixSeconds(now)) return {};
  std::string want = macHex(secretKey, ownerID, expiry, *url);
  // The lengths are compared first because CRYPTO_memcmp reads want.size() bytes from both sides.
  // It takes the same time wherever the bytes differ, so timing does not reveal how much of a
  // guess matched.
  if (mac.size() != want.size() || CRYPTO_memcmp(mac.data(), want.data(), want.size()) != 0) return {};
  return *url;
}

// Entries of the first list match as bare prefixes: "/app/bank" also admits "/app/bankx/x", while
// "/app/auth/" with its slash leaves out "/app/auth". Entries of the second list must match the
// whole path.
bool shCloudPassPath(std::string_view path) {
  for (auto p : {"/app/bank", "/app/auth/", "/app/language", "/app/notifications"})
    if (selfhostedStartsWith(path, p)) return true;
  for (auto p :
       {"/app/ping", "/app/contact", "/app/applicants/badge", "/app/maintenance/badge", "/app/notifications/count"})
    if (path == p) return true;
  return false;
}

void shRedirect(http::Response& res, const http::Request& req, const std::string& target) {
  // htmx sends its request from script, where a 303 would be followed unseen and the answer put
  // into part of the page. HX-Redirect makes it load the target as a whole page.
  if (!req.Header("HX-Request").empty()) {
    res.Reset();
    res.headers.Set("HX-Redirect", target);
    res.status = 204;
    return;
  }
  res.Redirect(target, 303);
}

// Tries the signed cookie first and reads the account only when that gives no https address. The
// clock is held by reference and must outlive the middleware.
http::Middleware NewSHCloudGuard(SHAccountLookup lookup, std::string secretKey, const runtime::Clock& clock) {
  return [lookup = std::move(lookup), secretKey = std::move(secretKey), &clock](http::Request& req, http::Response& res,
                                                                                const http::HandlerFunc& next) {
    const std::string& owner = req.ctx.ownerID;
    // Shortcut while the remembered address lives; it counts only for the owner it was made for.
    if (auto c = req.Cookie(kSHReturnCookie); c && !owner.empty()) {
      std::string url = verifySHReturnURL(secretKey, owner, *c, clock.Now());
      // A failed verification returns "", which fails this test too, so the request goes on to the
      // account check below.
      if (selfhostedStartsWith(url, "https://")) {
        if (shCloudPassPath(req.path)) return next(req, res);
        if (req.method == "GET") return shRedirect(res, req, withoutTrailingSlashes(url) + requestURI(req));
        return res.Error(kForbidden, 403);
      }
    }
    // Has to come before the comparison below: an empty owner would equal an unset accountFactsOf
    // and take facts nobody read.
    if (owner.empty()) return next(req, res);
    SHAccount acct;
    try {
      if (req.ctx.accountFactsOf == owner) acct = SHAccount{req.ctx.servedByInstance, req.ctx.instanceBaseURL};
      else acct = lookup(owner);
    } catch (const std::exception& e) {
      // The account passes as any other would; the failure is not passed over in silence.
      logging::Error("SHCloudGuard: account read failed", {{"owner", owner}, {"err", e.what()}});
      acct = SHAccount{};
    }
    if (!acct.servedByInstance) return next(req, res);
    // An address without https is treated like an unknown one: it is neither remembered nor
    // redirected to.
    bool https = selfhostedStartsWith(acct.baseURL, "https://");
    if (https) {
      // The cookie is written only on this path, not when the shortcut answers, so its hour is not
      // extended by use and the account is read again after it.
      res.SetCookie(http::Cookie{.name = std::string(kSHReturnCookie),
                                 .value = signSHReturnURL(secretKey, owner, acct.baseURL, clock.Now()),
                                 .path = "/app",
                                 .domain = {},
                                 .maxAge = kSHReturnMaxAge,
                                 .expires = {},
                                 .secure = false,
                                 .httpOnly = true,
                                 .sameSite = http::SameSite::Lax});
    }
    // Comes after the cookie is set, so a request to a pass path also remembers the address.
    if (shCloudPassPath(req.path)) return next(req, res);
    if (req.method == "GET") {
      if (https) return shRedirect(res, req, withoutTrailingSlashes(acct.baseURL) + requestURI(req));
      return res.Redirect(kNoInstanceTarget, 303);
    }
    res.Error(kForbidden, 403);
  };
}

}  // namespace middleware
