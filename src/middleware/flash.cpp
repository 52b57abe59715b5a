// The flash message middleware and the signing of the server's own flash texts.
#include "middleware/flash.h"

#include <openssl/crypto.h>

#include <chrono>
#include <vector>

#include "auth/cookies.h"
#include "auth/token.h"
#include "http/cookie.h"
#include "i18n/i18n.h"
#include "runtime/ids.h"

namespace middleware {
namespace {

constexpr std::string_view kParams[] = {"flash", "flashErr"};
// The hex digits of each signature kept (128 bits).
constexpr size_t kMACHex = 32;

bool isFlashParam(std::string_view name) { return name == kParams[0] || name == kParams[1]; }

std::int64_t unixSeconds(const runtime::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
}

// The time and the parameter's name are signed along with the text, so a signature made for flash
// does not fit flashErr. Value comes last, where a line break inside it cannot shift the other
// fields.
std::string mac(std::string_view secret, std::int64_t at, std::string_view name, std::string_view value) {
  const std::string data = "flash\n" + std::to_string(at) + "\n" + std::string(name) + "\n" + std::string(value);
  return runtime::Hex(auth::HmacSHA256(secret, data)).substr(0, kMACHex);
}

// The cookie's time and signatures ("<seconds>.<mac>.<mac>..."), when well formed.
struct Signed {
  std::int64_t at = 0;
  std::vector<std::string> macs;
};

// Returns nothing unless the text starts with a number of 1 to 12 digits and a dot. "1700000000."
// followed by 32 hex digits has its dot at 10 and gives that time with one signature; with nothing
// after the dot the list is empty and matches no text.
std::optional<Signed> readCookie(std::string_view v) {
  Signed s;
  size_t dot = v.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 12) return std::nullopt;
  for (char c : v.substr(0, dot))
    if (c < '0' || c > '9') return std::nullopt;
  // At most 12 digits get here, so std::stoll can neither fail nor overflow.
  s.at = std::stoll(std::string(v.substr(0, dot)));
  v.remove_prefix(dot + 1);
  // Reads up to four signatures and ignores what follows them, but one of the wrong length before
  // that voids the whole cookie.
  while (!v.empty() && s.macs.size() < 4) {
    size_t next = v.find('.');
    std::string_view m = v.substr(0, next);
    if (m.size() != kMACHex) return std::nullopt;
    s.macs.emplace_back(m);
    if (next == std::string_view::npos) break;
    v.remove_prefix(next + 1);
  }
  return s;
}

bool signedFor(const std::optional<Signed>& s, std::string_view secret, std::int64_t now, std::string_view name,
               std::string_view value) {
  // Refuses a missing cookie, one older than kFlashCookieMaxAge and one dated more than 60 seconds
  // ahead; a smaller lead is let through.
  if (!s || now - s->at > kFlashCookieMaxAge || s->at - now > 60) return false;
  // Signed again with the cookie's own time, not now, or no signature would match a second later.
  const std::string want = mac(secret, s->at, name, value);
  // One redirect may carry several texts, so any signature may fit. Sizes are compared first
  // because CRYPTO_memcmp reads want.size() bytes from both sides.
  for (const std::string& m : s->macs)
    if (m.size() == want.size() && CRYPTO_memcmp(m.data(), want.data(), want.size()) == 0) return true;
  return false;
}

// The flash values of a redirect target's query that need a signature.
std::vector<std::pair<std::string, std::string>> unsignedTexts(std::string_view target) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t q = target.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  // Drops the fragment, which is not part of the query; without a # find gives npos and everything
  // stays.
  query = query.substr(0, query.find('#'));
  if (query.find("flash") == std::string_view::npos) return out;
  const http::Values values = http::ParseQuery(query);
  for (const auto& [name, value] : values.Pairs())
    if (isFlashParam(name) && !value.empty() && !isFlashKey(value)) out.emplace_back(name, value);
  return out;
}

}  // namespace

// Takes off one leading ERR: or OK: and asks the catalogue about the rest. "ERR:" alone leaves
// nothing and is no key, and text with a space or a | is refused before the lookup.
bool isFlashKey(std::string_view v) {
  if (v.starts_with("ERR:")) v.remove_prefix(4);
  else if (v.starts_with("OK:")) v.remove_prefix(3);
  return !v.empty() && v.find('|') == std::string_view::npos && v.find(' ') == std::string_view::npos && i18n::Has(v);
}

http::Middleware FlashToContext() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    // flash is taken as it stands, so SignedFlashes has to run earlier for its stripping to count
    // here. flashErr is read second and replaces flash when both are present.
    std::string f = req.Query("flash");
    if (!f.empty()) req.ctx.flash = std::move(f);
    // A refusal's key in flashErr (the read-only demo's): shown in red, translated. Only catalogue
    // keys are taken, so a link cannot put text of its own in the banner.
    if (std::string e = req.Query("flashErr"); e.starts_with("flash.") && e.find(' ') == std::string::npos)
      req.ctx.flash = "ERR:" + e;
    next(req, res);
  };
}

// Works on both sides of next: on the way in it removes flash texts whose signature is missing or
// does not fit, and on the way out it signs the texts of the handler's redirect, so that the
// browser's next request can show them. The clock is held by reference and must outlive the
// middleware.
http::Middleware SignedFlashes(std::string secret, std::string appDomain, const runtime::Clock& clock) {
  std::string domain = appDomain.empty() ? std::string() : "." + appDomain;
  return [secret = std::move(secret), domain, &clock](http::Request& req, http::Response& res,
                                                      const http::HandlerFunc& next) {
    const std::int64_t now = unixSeconds(clock);
    if (req.rawQuery.find("flash") != std::string::npos) {
      const http::Values& query = req.QueryValues();
      std::optional<Signed> cookie;
      if (auto c = req.Cookie(kFlashCookie)) cookie = readCookie(*c);
      http::Values kept;
      bool stripped = false;
      for (const auto& [name, value] : query.Pairs()) {
        if (isFlashParam(name) && !value.empty() && !isFlashKey(value) &&
            !signedFor(cookie, secret, now, name, value)) {
          stripped = true;
          continue;
        }
        kept.Add(name, value);
      }
      // The query is encoded anew only when something was removed; otherwise the request keeps its
      // original spelling.
      if (stripped) req.SetRawQuery(kept.Encode());
    }
    next(req, res);
    std::string signatures;
    for (std::string_view header : {"Location", "HX-Redirect"}) {
      const std::string target = res.headers.Get(header);
      if (target.empty()) continue;
      for (const auto& [name, value] : unsignedTexts(target)) signatures += "." + mac(secret, now, name, value);
    }
    // Without a text to sign no cookie is written, so a redirect that carries only catalogue keys
    // leaves an earlier one in place.
    if (signatures.empty()) return;
    res.SetCookie(http::Cookie{.name = std::string(kFlashCookie),
                               .value = std::to_string(now) + signatures,
                               .path = "/",
                               .domain = domain,
                               .maxAge = kFlashCookieMaxAge,
                               .expires = {},
                               .secure = auth::IsSecureRequest(req),
                               .httpOnly = true,
                               .sameSite = http::SameSite::Lax});
  };
}

}  // namespace middleware
