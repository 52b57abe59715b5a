// Cookies: reading the Cookie header and writing Set-Cookie.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

enum class SameSite { Default, Lax, Strict, None };

struct Cookie {
  std::string name;
  std::string value;
  std::string path;
  std::string domain;
  int maxAge = 0;       // seconds; 0 = session cookie, negative = delete now ("Max-Age=0")
  std::string expires;  // preformatted HTTP date, optional
  bool secure = false;
  bool httpOnly = false;
  SameSite sameSite = SameSite::Default;
};

// The Set-Cookie header value.
std::string FormatSetCookie(const Cookie& c);
// All name/value pairs of Cookie headers, in order.
std::vector<std::pair<std::string, std::string>> ParseCookies(std::string_view header);

}  // namespace http
