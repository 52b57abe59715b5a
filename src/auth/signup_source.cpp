// Sign-up source attribution.
#include "auth/signup_source.h"

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "http/context.h"
#include "http/url.h"

namespace signupsource {
namespace {

// Folds ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass unchanged and the
// result does not depend on a locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Applied when the cookie is written and again when it is read, because the browser can send back
// longer values than were written.
Context capped(Context c) {
  c.Referrer = std::string(auth::cutUTF8(c.Referrer, auth::kMaxReferrerBytes));
  c.UTMSource = std::string(auth::cutUTF8(c.UTMSource, auth::kMaxUTMBytes));
  c.UTMMedium = std::string(auth::cutUTF8(c.UTMMedium, auth::kMaxUTMBytes));
  c.UTMCampaign = std::string(auth::cutUTF8(c.UTMCampaign, auth::kMaxUTMBytes));
  return c;
}

}  // namespace

std::string KeptReferrer(std::string_view referrer, const http::RouteLookup* routes) {
  // The cut comes first so that a "://" or "/" inside the query is not taken for the scheme or the
  // path. With neither character present, npos keeps the whole text.
  referrer = referrer.substr(0, referrer.find_first_of("?#"));
  size_t from = 0;
  if (const size_t scheme = referrer.find("://"); scheme != std::string_view::npos) {
    from = referrer.find('/', scheme + 3);
    if (from == std::string_view::npos) return std::string(referrer);
  } else if (!referrer.starts_with('/')) {
    return std::string(referrer);
  }
  const std::string_view path = referrer.substr(from);
  // Without routes the token list is empty, so there is nothing for RedactTarget to be told to
  // replace.
  const std::vector<std::string> tokens = routes ? routes->TokensIn(path) : std::vector<std::string>();
  return std::string(referrer.substr(0, from)) + http::RedactTarget(path, tokens);
}

std::string classify(const Context& c, std::string_view appDomain) {
  if (!c.UTMSource.empty()) {
    const std::string src = lower(c.UTMSource), med = lower(c.UTMMedium);
    // The medium is tested ahead of the source, so "Facebook" with "CPC" gives "google_ads".
    if (med == "cpc" || med == "paid" || med == "paidsearch") return "google_ads";
    // Google with some other medium, such as "display", falls through to the last line and becomes
    // "utm_google".
    if (src == "google" && (med == "organic" || med.empty())) return "google_organic";
    if (src == "facebook" || src == "fb") return "facebook";
    if (src == "instagram") return "instagram";
    if (src == "email" || med == "email") return "email";
    return "utm_" + src;
  }
  const std::string ref = lower(c.Referrer);
  auto has = [&](std::string_view s) { return ref.find(s) != std::string::npos; };
  if (ref.empty()) return "direct";
  if (has("google.")) return "google_organic";
  if (has("bing.com") || has("duckduckgo.com") || has("yahoo.com")) return "search_other";
  if (has("facebook.com")) return "facebook";
  if (has("instagram.com")) return "instagram";
  if (has("/switch")) return "switch_page";
  if (has("/blog/")) return "blog";
  // The empty domain needs its own test: searching for an empty string succeeds in any text and
  // would turn each remaining referrer into "direct".
  if (appDomain.empty() || !has(lower(appDomain))) return "referral_link";
  return "direct";
}

void SetCookie(http::Response& res, const http::Request& req) {
  Context c{KeptReferrer(req.Header("Referer"), req.ctx.routes), req.Query("utm_source"), req.Query("utm_medium"),
            req.Query("utm_campaign")};
  // A medium or campaign alone writes nothing; classify does not consult them without a source.
  if (c.Referrer.empty() && c.UTMSource.empty()) return;
  c = capped(std::move(c));
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (!c.Referrer.empty()) j["r"] = c.Referrer;
  if (!c.UTMSource.empty()) j["us"] = c.UTMSource;
  if (!c.UTMMedium.empty()) j["um"] = c.UTMMedium;
  if (!c.UTMCampaign.empty()) j["uc"] = c.UTMCampaign;
  std::string text;
  try {
    // Invalid UTF-8 from the outside is replaced rather than refused.
    text = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception&) {
    return;
  }
  http::Cookie k;
  k.name = std::string(kCookie);
  k.value = auth::Base64URLRaw(text);
  k.path = "/";
  k.maxAge = 1800;
  k.httpOnly = true;
  k.sameSite = http::SameSite::Lax;
  k.secure = req.tls || req.Header("X-Forwarded-Proto") == "https";
  res.SetCookie(k);
}

Source Read(http::Response& res, const http::Request& req, std::string_view appDomain) {
  auto value = req.Cookie(kCookie);
  // A browser drops a cookie only when name and path match the one set, so both repeat SetCookie's
  // values. The deletion is added ahead of the first return, so each outcome below carries it.
  http::Cookie del;
  del.name = std::string(kCookie);
  del.path = "/";
  del.maxAge = -1;
  res.SetCookie(del);
  Source direct{"direct", "", "", "", ""};
  if (!value) return direct;
  auto text = auth::DecodeBase64URLRaw(*value);
  if (!text) return direct;
  Context c;
  try {
    auto j = nlohmann::json::parse(*text);
    if (!j.is_object()) return direct;
    // A missing key, or one holding something other than a string, reads as empty instead of
    // throwing.
    auto get = [&](const char* k) {
      auto it = j.find(k);
      return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    c = capped({KeptReferrer(get("r"), req.ctx.routes), get("us"), get("um"), get("uc")});
  } catch (const std::exception&) {
    return direct;
  }
  return {classify(c, appDomain), c.Referrer, c.UTMSource, c.UTMMedium, c.UTMCampaign};
}

}  // namespace signupsource
