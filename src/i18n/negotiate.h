// Locale negotiation: which locale a request gets from its `lang` query parameter, its `tb_lang`
// cookie and its Accept-Language header, and the `tb_lang` cookie that remembers a choice.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace i18n {

inline constexpr std::string_view kLangCookie = "tb_lang";
inline constexpr int kLangCookieMaxAge = 31536000;  // 365 days

// Trims and lower-cases a code: "en"/"en-*" -> "en"; "zh", "zh-cn", "zh-hans", "zh-*" -> "zh-cn";
// "mi"/"mri" -> "mi"; "pseudo" -> "pseudo"; anything else -> "" (not supported).
std::string normalizeLocale(std::string_view text);

// The first item of an Accept-Language value (split at ",", quality cut off at ";") that
// normalises to a supported code, in the order written; "" when none. Qualities never reorder.
std::string parseAcceptLanguage(std::string_view header);

// "." + sharedDomain when the host (port removed) is sharedDomain or ends with "." + it (exact,
// case-sensitive); "" otherwise or when sharedDomain is empty, for a host-only cookie.
std::string sharedCookieDomain(std::string_view host, std::string_view sharedDomain);

struct Negotiated {
  std::string locale;                 // always set: a supported code, "en" when nothing chose one
  std::optional<std::string> cookie;  // the tb_lang value to store, when `lang` asked for one
};

// The request's locale from, in order: the first `lang` query value (normalised; a non-empty
// value is also stored in the cookie, even when it names no supported locale, which clears the
// choice), the first tb_lang cookie (normalised; never rewritten), the first Accept-Language
// header; "en" when none of them names a supported locale. Empty inputs mean "absent".
Negotiated Negotiate(std::string_view langParam, std::string_view cookie, std::string_view acceptLanguage);

}  // namespace i18n
