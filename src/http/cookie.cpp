// Cookies.
#include "http/cookie.h"

namespace http {
namespace {
// Builds a Set-Cookie value from a Cookie and splits a Cookie header into name/value pairs.
// Nothing is kept between calls and neither direction reports an error: writing drops the value
// characters that validValueChar refuses, and reading skips pieces that have no name.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
bool validValueChar(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\' && c != ','; }
}  // namespace

std::string FormatSetCookie(const Cookie& c) {
  std::string out = c.name + "=";
  std::string v;
  for (unsigned char ch : c.value)
    if (validValueChar(ch)) v += static_cast<char>(ch);
  // Of the characters that are kept, only the space needs quotes: the value a b is written as "a
  // b", and ParseCookies takes the quotes off again.
  if (v.find(' ') != std::string::npos) out += "\"" + v + "\"";
  else out += v;
  if (!c.path.empty()) out += "; Path=" + c.path;
  if (!c.domain.empty()) out += "; Domain=" + c.domain;
  if (!c.expires.empty()) out += "; Expires=" + c.expires;
  if (c.maxAge > 0) out += "; Max-Age=" + std::to_string(c.maxAge);
  else if (c.maxAge < 0) out += "; Max-Age=0";
  if (c.httpOnly) out += "; HttpOnly";
  if (c.secure) out += "; Secure";
  switch (c.sameSite) {
    case SameSite::Lax: out += "; SameSite=Lax"; break;
    case SameSite::Strict: out += "; SameSite=Strict"; break;
    case SameSite::None: out += "; SameSite=None"; break;
    case SameSite::Default: break;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseCookies(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < header.size()) {
    size_t semi = header.find(';', i);
    if (semi == std::string_view::npos) semi = header.size();
    std::string_view part = trim(header.substr(i, semi - i));
    size_t eq = part.find('=');
    // The first '=' splits the piece, so "a=b=c" gives the name a and the value "b=c"; "=x" is
    // skipped. Repeated names all stay in the result.
    if (eq != std::string_view::npos && eq > 0) {
      std::string_view name = trim(part.substr(0, eq));
      std::string_view value = trim(part.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      out.emplace_back(std::string(name), std::string(value));
    }
    i = semi + 1;
  }
  return out;
}

}  // namespace http
