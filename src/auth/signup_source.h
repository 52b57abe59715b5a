// Sign-up source attribution: the registration entry pages note the referring page and the
// campaign parameters of the landing in the short-lived cookie tb_signup_ctx; where an account is
// created the cookie is read once (and deleted) and classified into one channel label.
#pragma once
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace signupsource {

// The cookie's content. Values are capped: the referrer at 1000 bytes, each campaign value at
// 200, cut at a character boundary.
struct Context {
  std::string Referrer;     // "r"
  std::string UTMSource;    // "us"
  std::string UTMMedium;    // "um"
  std::string UTMCampaign;  // "uc"
};

struct Source {
  std::string Label;  // "google_ads", "google_organic", "facebook", "instagram", "email", "utm_<src>",
                      // "search_other", "switch_page", "blog", "referral_link" or "direct"
  std::string Referrer, UTMSource, UTMMedium, UTMCampaign;
};

inline constexpr std::string_view kCookie = "tb_signup_ctx";

// Writes the cookie (30 minutes) when the landing has a Referer or a utm_source; otherwise leaves
// any earlier cookie as it is. The value is base64url of the compact JSON, so it is cookie-safe.
void SetCookie(http::Response& res, const http::Request& req);

// The classified cookie, and its deletion added to the response whatever was found. appDomain is
// the public site's own domain (a referrer from elsewhere is a "referral_link").
Source Read(http::Response& res, const http::Request& req, std::string_view appDomain);

// A Referer as the account keeps it: without its query string and fragment, and each path segment
// that is a token of the route it matches on routes (when given) replaced as the request log does.
std::string KeptReferrer(std::string_view referrer, const http::RouteLookup* routes);

// The channel label of a context (internal; exposed for its tests).
std::string classify(const Context& c, std::string_view appDomain);

}  // namespace signupsource
