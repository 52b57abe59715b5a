// Tests of locale negotiation: code normalisation, Accept-Language, the order of the sources and
// the tb_lang cookie.
#include "i18n/negotiate.h"

#include <gtest/gtest.h>

namespace i18n {
namespace {

// The near misses mark the edges of the rules. "en-" passes on its prefix alone, "eng" and "en_nz"
// fail for want of the hyphen, and "mi-NZ" fails because mi takes no region. Blanks are trimmed at
// the ends but not inside, so "e n" is refused.
TEST(Negotiate, NormalizeLocale) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"en", "en"},
      {"EN", "en"},
      {"en-NZ", "en"},
      {"en-", "en"},
      {"en_nz", ""},
      {"eng", ""},
      {"zh", "zh-cn"},
      {"zh-CN", "zh-cn"},
      {"zh-Hans", "zh-cn"},
      {" ZH-TW ", "zh-cn"},
      {"zh-hant-hk", "zh-cn"},
      {"zh_tw", ""},
      {"mi", "mi"},
      {"MRI", "mi"},
      {"mi-NZ", ""},
      {"pseudo", "pseudo"},
      {"fr", ""},
      {"", ""},
      {"\t en \n", "en"},
      {"e n", ""},
  };
  // The brackets make leading and trailing blanks visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(normalizeLocale(c.in), c.want) << "[" << c.in << "]";
}

// In " , ,mi" the two blank items normalise to "" and are passed over. "*" is treated like any
// unsupported code, not as a wildcard.
TEST(Negotiate, ParseAcceptLanguage) {
  struct Case {
    std::string_view header, want;
  } cases[] = {
      {"", ""},
      {"mi-NZ, en;q=0.5", "en"},
      {"fr-CA, zh;q=0.1", "zh-cn"},
      {"fr, de", ""},
      {"en;q=0.1, mi;q=0.9", "en"},  // qualities never reorder
      {" , ,mi", "mi"},
      {"*", ""},
      {"zh-TW;q=0.8", "zh-cn"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAcceptLanguage(c.header), c.want) << c.header;
}

TEST(Negotiate, OrderOfSources) {
  struct Case {
    const char* name;
    std::string_view lang, cookie, accept;
    std::string wantLocale;
    // nullopt means that no cookie is written, "" that an empty one is. The two must stay
    // distinct, since only a non-empty lang parameter may touch the stored choice.
    std::optional<std::string> wantCookie;
  } cases[] = {
      {"nothing", "", "", "", "en", std::nullopt},
      {"lang wins and is stored", " ZH-TW ", "mi", "en", "zh-cn", "zh-cn"},
      {"unsupported lang clears cookie, falls to cookie", "fr", "mi", "zh", "mi", ""},
      {"unsupported lang, no cookie, header", "fr", "", "zh", "zh-cn", ""},
      {"cookie is not rewritten", "", "mi", "zh", "mi", std::nullopt},
      {"cookie is normalised", "", "ZH-hans", "", "zh-cn", std::nullopt},
      {"unsupported cookie falls to header", "", "xx", "mi-NZ, en;q=0.5", "en", std::nullopt},
      {"header only", "", "", "fr-CA, zh;q=0.1", "zh-cn", std::nullopt},
      {"nothing supported", "", "", "fr", "en", std::nullopt},
      {"pseudo by lang", "pseudo", "", "", "pseudo", "pseudo"},
  };
  // Locale and cookie are checked separately because they can differ: with lang "fr" and cookie
  // "mi" the request is served in mi while the stored value becomes "".
  for (const auto& c : cases) {
    auto got = Negotiate(c.lang, c.cookie, c.accept);
    EXPECT_EQ(got.locale, c.wantLocale) << c.name;
    EXPECT_EQ(got.cookie, c.wantCookie) << c.name;
  }
}

// "tallowbrook.nz.evil.com" contains the shared domain but does not end with it. "[::1]:8443"
// checks that the colons of an IPv6 literal are not taken for the port. An empty host matches
// nothing.
TEST(Negotiate, SharedCookieDomain) {
  struct Case {
    std::string_view host, shared, want;
  } cases[] = {
      {"tallowbrook.nz", "tallowbrook.nz", ".tallowbrook.nz"},
      {"tallowbrook.nz:8443", "tallowbrook.nz", ".tallowbrook.nz"},
      {"pm.tallowbrook.nz", "tallowbrook.nz", ".tallowbrook.nz"},
      {"apply.tallowbrook.nz:443", "tallowbrook.nz", ".tallowbrook.nz"},
      {"eviltallowbrook.nz", "tallowbrook.nz", ""},
      {"tallowbrook.nz.evil.com", "tallowbrook.nz", ""},
      {"TALLOWBROOK.NZ", "tallowbrook.nz", ""},  // exact, case-sensitive comparison
      {"tallowbrook.nz", "", ""},
      {"[::1]:8443", "tallowbrook.nz", ""},
      {"", "tallowbrook.nz", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sharedCookieDomain(c.host, c.shared), c.want) << c.host << " / " << c.shared;
}

}  // namespace
}  // namespace i18n
