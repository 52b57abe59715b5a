// Tests of the catalogues and lookups: fallbacks between locales, the pseudo locale, Tf, the merge
// order of the built-in areas, and the catalogue files themselves.
#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "i18n/assets.h"

namespace i18n {
namespace {

// The test keys live under "test." so they never meet a real catalogue entry.
class Catalogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Merge("en", {{"test.both", "English both"},
                 {"test.en_only", "Only English"},
                 {"test.pct", "%s%% done"},
                 {"test.two", "%s of %s"}});
    Merge("mi", {{"test.both", "Māori both"}, {"test.pct", "%s%% oti"}});
    Merge("zh-cn", {{"test.both", "中文"}});
  }
};

TEST_F(Catalogs, LookupFallsBackFromLocaleToEnglishToKey) {
  struct Case {
    std::string_view locale, key, want;
  } cases[] = {
      {"en", "test.both", "English both"},
      {"", "test.both", "English both"},
      {"mi", "test.both", "Māori both"},
      {"zh-cn", "test.both", "中文"},
      {"mi", "test.en_only", "Only English"},
      {"zh-cn", "test.en_only", "Only English"},
      {"fr", "test.both", "English both"},  // a locale without a catalogue reads English
      {"en", "test.missing", "test.missing"},
      {"mi", "test.missing", "test.missing"},
      {"zh-cn", "test.missing", "test.missing"},
      {"pseudo", "test.missing", "[!test.missing!]"},
      {"pseudo", "test.both", pseudoTransform("English both")},
  };
  for (const auto& c : cases) EXPECT_EQ(T(c.locale, c.key), c.want) << c.locale << " " << c.key;
}

TEST_F(Catalogs, ContextCarriesLocaleAndPath) {
  Context none;
  EXPECT_EQ(Locale(none), "en");
  EXPECT_EQ(RequestPath(none), "/");
  Context mi = WithRequestPath(WithLocale(none, "mi"), "/app/properties");
  EXPECT_EQ(Locale(mi), "mi");
  EXPECT_EQ(RequestPath(mi), "/app/properties");
  EXPECT_EQ(T(mi, "test.both"), "Māori both");
  EXPECT_EQ(Tf(mi, "test.pct", 40), "40% oti");
  EXPECT_EQ(Locale(WithLocale(none, "")), "en");
}

TEST_F(Catalogs, TfFormatsOnlyWithArguments) {
  EXPECT_EQ(Tf("en", "test.pct"), "%s%% done");  // no values: as stored, "%%" kept
  EXPECT_EQ(Tf("en", "test.pct", "50"), "50% done");
  EXPECT_EQ(Tf("en", "test.two", 1, 3), "1 of 3");
  EXPECT_EQ(Tf("en", "test.two", "1"), "1 of %s");
  // A missing key is its own pattern; its placeholders are ours, never printf's.
  EXPECT_EQ(Tf("en", "%n%s%x", "a"), "%na%x");
  std::vector<Arg> flashArgs = {""};
  EXPECT_EQ(Tfv("en", "test.two", flashArgs), " of %s");
  EXPECT_EQ(Tfv("en", "test.pct", {}), "%s%% done");
}

TEST_F(Catalogs, RegisterReplacesAndMergeAdds) {
  Register("test-locale", {{"test.a", "A"}, {"test.b", "B"}});
  Merge("test-locale", {{"test.b", "B2"}, {"test.c", "C"}});
  EXPECT_EQ(T("test-locale", "test.a"), "A");
  EXPECT_EQ(T("test-locale", "test.b"), "B2");
  EXPECT_EQ(T("test-locale", "test.c"), "C");
  Register("test-locale", {{"test.c", "C3"}});
  EXPECT_EQ(T("test-locale", "test.a"), "test.a");
  EXPECT_EQ(T("test-locale", "test.c"), "C3");
}

// Lookups run without a lock while a merge publishes: each reads a whole catalogue, the one before
// or the one after, never a half-made one.
TEST_F(Catalogs, LookupsDuringAMergeSeeOneCatalogueOrTheOther) {
  Register("test-race", {{"test.x", "old"}, {"test.y", "old"}});
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string x = T("test-race", "test.x");
        if (x != "old" && x.rfind("new", 0) != 0) ++bad;
        if (T("en", "test.both") != "English both") ++bad;
      }
    });
  for (int i = 0; i < 50; ++i) Merge("test-race", {{"test.x", "new" + std::to_string(i)}});
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(T("test-race", "test.x"), "new49");
  EXPECT_EQ(T("test-race", "test.y"), "old");
}

TEST(Pseudo, ReplacesEveryAsciiLetterAndNothingElse) {
  EXPECT_EQ(pseudoTransform("Save"), "\u015E\u0105\u1E7F\u0119");
  EXPECT_EQ(pseudoTransform("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            "\u0104\u0181\u00C7\u0110\u0118\u0191\u011E\u0126\u012E\u0134\u0136\u013B\u1E40"
            "\u014A\u01EA\u1E56\uA756\u0156\u015E\u0162\u0172\u1E7E\u0174\u1E8A\u024E\u01B5");
  EXPECT_EQ(pseudoTransform("abcdefghijklmnopqrstuvwxyz"),
            "\u0105\u0180\u00E7\u0111\u0119\u0192\u011F\u0127\u012F\u0135\u0137\u013C\u1E41"
            "\u014B\u01EB\u1E57\uA757\u0157\u015F\u0163\u0173\u1E7F\u0175\u1E8B\u024F\u01B6");
  EXPECT_EQ(pseudoTransform("0-9 .,!%% Māori 中文"), "0-9 .,!%% \u1E40\u0101\u01EB\u0157\u012F 中文");
  // The placeholder's letter is replaced too, as in every other text.
  EXPECT_EQ(pseudoTransform("%s"), "%\u015F");
  EXPECT_EQ(pseudoTransform(""), "");
}

TEST(BuiltIn, CataloguesLoadAndMergeInAreaOrder) {
  Init();
  EXPECT_EQ(T("pseudo", "btn.save"), "\u015E\u0105\u1E7F\u0119");
  // pm.nav.dashboard is "Dashboard" in the ll area and "PM Dashboard" in the later pm area.
  EXPECT_EQ(T("en", "pm.nav.dashboard"), "PM Dashboard");
  EXPECT_EQ(T("mi", "pub.nav.sign_in"), "Takiuru");
  EXPECT_EQ(T("zh-cn", "pub.nav.sign_in"), "Sign in");
  EXPECT_EQ(T("en", "auth.session_expired"), "Session expired. Please try again.");
  EXPECT_EQ(Tf("en", "flash.txn_matched_count", "3"), "3 transactions matched");
  EXPECT_EQ(Tf("en", "market.above", "12"), "12% above market");
}

// Each file is <area>.<lang>.json, a flat object of strings whose keys are dotted words, and a
// Māori or Chinese text takes the same values as its English text.
TEST(BuiltIn, CatalogueFilesAreWellFormed) {
  const std::set<std::string> areas = {"core",      "flash",         "ll",         "pub",
                                       "applicant", "listing",       "agent",      "pm",
                                       "sh",        "mail",          "signing",    "notify",
                                       "settings",  "rentalprofile", "statements", "blog",
                                       "pmprofile", "references"};
  const std::regex name(R"(([a-z]+)\.(en|mi|zh-cn)\.json)");
  const std::regex key(R"([A-Za-z0-9_-]+(\.[A-Za-z0-9_ -]+)+)");
  const std::regex placeholder(R"(%(\[[0-9]+\])?[-+ 0]*[0-9]*(\.[0-9]+)?(\[[0-9]+\])?[sdfv])");
  auto placeholders = [&](const std::string& text) {
    std::multiset<std::string> out;
    std::string unescaped = std::regex_replace(text, std::regex("%%"), "");
    for (std::sregex_iterator it(unescaped.begin(), unescaped.end(), placeholder), end; it != end; ++it)
      out.insert(it->str());
    return out;
  };
  std::map<std::string, std::string> english;
  ASSERT_FALSE(i18n_assets::All().empty());
  for (const auto& f : i18n_assets::All()) {
    std::smatch m;
    std::string fname(f.name);
    ASSERT_TRUE(std::regex_match(fname, m, name)) << fname;
    EXPECT_TRUE(areas.count(m[1])) << fname;
    auto doc = nlohmann::json::parse(f.data);
    ASSERT_TRUE(doc.is_object()) << fname;
    for (auto& [k, v] : doc.items()) {
      EXPECT_TRUE(std::regex_match(k, key)) << fname << ": " << k;
      ASSERT_TRUE(v.is_string()) << fname << ": " << k;
      if (m[2] == "en") english[k] = v.get<std::string>();
    }
  }
  for (const auto& f : i18n_assets::All()) {
    std::string fname(f.name);
    if (fname.ends_with(".en.json")) continue;
    auto doc = nlohmann::json::parse(f.data);
    for (auto& [k, v] : doc.items()) {
      auto en = english.find(k);
      if (en == english.end()) continue;
      EXPECT_EQ(placeholders(v.get<std::string>()), placeholders(en->second)) << fname << ": " << k;
    }
  }
}

}  // namespace
}  // namespace i18n
