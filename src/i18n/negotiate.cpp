// Locale negotiation and the tb_lang cookie (see negotiate.h).
#include "i18n/negotiate.h"

namespace i18n {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string normalizeLocale(std::string_view text) {
  std::string s(trim(text));
  // Lower-cases ASCII letters only, so the result does not depend on the process locale.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s == "en" || s.starts_with("en-")) return "en";
  // The hyphen is part of the prefix: "zh-hant-hk" matches, "zh_tw" does not.
  if (s == "zh" || s == "zh-cn" || s == "zh-hans" || s.starts_with("zh-")) return "zh-cn";
  if (s == "mi" || s == "mri") return "mi";
  if (s == "pseudo") return "pseudo";
  return "";
}

std::string parseAcceptLanguage(std::string_view header) {
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view item = trim(header.substr(0, comma));
    // The cut can leave a blank, as in "en ;q=0.5", which normalizeLocale trims again. Without a
    // ";" the item stays whole.
    item = item.substr(0, item.find(';'));
    if (auto code = normalizeLocale(item); !code.empty()) return code;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return "";
}

std::string sharedCookieDomain(std::string_view host, std::string_view sharedDomain) {
  if (sharedDomain.empty()) return "";
  // Drop the port: the text after the last ":" when that ":" is not inside an IPv6 literal.
  size_t colon = host.rfind(':');
  size_t bracket = host.rfind(']');
  // In "[::1]:8443" the last colon follows the bracket, leaving "[::1]". In a bare "[::1]" it
  // comes before the bracket, so nothing is cut.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    host = host.substr(0, colon);
  // The leading dot makes the suffix start at a label boundary, so "eviltallowbrook.nz" does not
  // count as lying under "tallowbrook.nz".
  std::string dotted = "." + std::string(sharedDomain);
  if (host == sharedDomain || host.ends_with(dotted)) return dotted;
  return "";
}

Negotiated Negotiate(std::string_view langParam, std::string_view cookie, std::string_view acceptLanguage) {
  Negotiated n;
  if (!langParam.empty()) {
    // Set even when the code is "": an empty string tells the caller to blank the cookie, an unset
    // optional to leave it alone.
    n.cookie = normalizeLocale(langParam);
    n.locale = *n.cookie;
  }
  if (n.locale.empty() && !cookie.empty()) n.locale = normalizeLocale(cookie);
  if (n.locale.empty()) n.locale = parseAcceptLanguage(acceptLanguage);
  if (n.locale.empty()) n.locale = "en";
  return n;
}

}  // namespace i18n
