/*
 * Pins the exact output of the page helpers: money, numbers, plurals, dates, site addresses, link
 * rewriting, request accessors and flash texts. Most tests walk a table of inputs and wanted
 * strings and print the input on failure, so a new edge case is usually one more row. The helpers
 * read process-wide settings, so a test that depends on them installs its own through a scoped
 * guard and leaves the earlier ones behind it. Text tests run against the real catalogues with a
 * context whose locale is unset, which is why they expect English wording.
 */
#include "templates/helpers.h"

#include <gtest/gtest.h>

#include "http/context.h"
#include "jurisdiction/detect_testing.h"
#include "runtime/config.h"

namespace {

using namespace std::chrono;

// Installs settings for one scope. The member is initialised before the constructor body runs, so
// it holds a copy of the earlier settings by the time SetSettings replaces them; the destructor
// puts that copy back however the test ends. Without this, a domain set by one test would leak
// into the next.
struct SettingsGuard {
  explicit SettingsGuard(html::Settings s) : old(html::settings()) { html::SetSettings(std::move(s)); }
  ~SettingsGuard() { html::SetSettings(old); }
  html::Settings old;
};

// Cents appear only when they are not zero: 150000 gives "$1,500" but 150050 gives "$1,500.50".
// The minus sign stands before the dollar sign. INT64_MIN is here because its magnitude does not
// fit in int64_t, so a plain negation would overflow.
TEST(Money, CentsToNZD) {
  std::pair<int64_t, const char*> cases[] = {
      {0, "$0"},
      {5, "$0.05"},
      {1, "$0.01"},
      {10, "$0.10"},
      {100, "$1"},
      {99999, "$999.99"},
      {150000, "$1,500"},
      {150050, "$1,500.50"},
      {-250, "-$2.50"},
      {-100, "-$1"},
      {-1, "-$0.01"},
      {123456789, "$1,234,567.89"},
      {INT64_MIN, "-$92,233,720,368,547,758.08"},
  };
  for (auto [cents, want] : cases) EXPECT_EQ(html::centsToNZD(cents), want) << cents;
  // The 32-bit form must agree with the 64-bit one at both ends of its range, where negating
  // INT32_MIN in 32 bits would overflow.
  for (int32_t v : {INT32_MIN, -1, 0, 7, INT32_MAX}) EXPECT_EQ(html::centsToNZD32(v), html::centsToNZD(v));
}

TEST(Money, OtherFormats) {
  EXPECT_EQ(html::commaInt(999), "999");
  EXPECT_EQ(html::commaInt(1234), "1,234");
  EXPECT_EQ(html::commaInt(123456), "123,456");
  EXPECT_EQ(html::centsToDollarsStr(1234), "12.34");
  // -5 / 100 is 0 in integer division and loses the sign, so the minus has to be written
  // separately to get "-0.05".
  EXPECT_EQ(html::centsToDollarsStr(-5), "-0.05");
  EXPECT_EQ(html::centsToDollarsStr(123456), "1234.56");
  EXPECT_EQ(html::fmtDollars(1999), "19");
  EXPECT_EQ(html::fmtDollars(-150), "-1");
  // Truncation toward zero must not leave a sign behind: -50 cents reads "0", not "-0".
  EXPECT_EQ(html::fmtDollars(-50), "0");
  // An absent fee and a fee of zero differ: the first gives no text, the second "0". Trailing
  // zeros go, but only after the decimal point, so 10 and 100 keep theirs; 0.004 is too small to
  // show and reads "0".
  std::pair<std::optional<double>, const char*> fees[] = {{std::nullopt, ""}, {12.5, "12.5"}, {8, "8"}, {10, "10"},
                                                          {100, "100"},       {7.25, "7.25"}, {0, "0"}, {0.004, "0"}};
  for (auto [v, want] : fees) EXPECT_EQ(html::pmFeeStr(v), want);
}

TEST(Numbers, FmtIntAndSizes) {
  // -999 guards the grouping of negative numbers: counting the sign as a digit would give "-,999".
  std::pair<int64_t, const char*> ints[] = {{0, "0"},          {999, "999"},  {1000, "1,000"}, {1234567, "1,234,567"},
                                            {-1234, "-1,234"}, {-999, "-999"}};
  for (auto [v, want] : ints) EXPECT_EQ(html::fmtInt(v), want);
  // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
  // megabyte, so it stays in KB and rounds up to "1024.0 KB". A negative count is below 1,024 and
  // is shown in bytes.
  std::pair<int64_t, const char*> bytes[] = {{512, "512 B"},         {1023, "1023 B"},
                                             {1024, "1.0 KB"},       {1536, "1.5 KB"},
                                             {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                                             {1073741824, "1.0 GB"}, {-5, "-5 B"}};
  for (auto [v, want] : bytes) EXPECT_EQ(html::fmtBytes(v), want) << v;
  // With no GB step, 2 x 1,024 MB stays in megabytes.
  EXPECT_EQ(html::fmtFileSize(2LL * 1073741824), "2048.0 MB");
  EXPECT_EQ(html::fmtFileSize(1023), "1023 B");
  // The fallback stands in for an absent value, not for a present one that is empty.
  EXPECT_EQ(html::derefStr(std::string(""), "x"), "");
  EXPECT_EQ(html::derefStr(std::nullopt, "x"), "x");
}

// The one plural rule of the pages: the "_one" text for exactly 1, the plural text for any other count.
TEST(Numbers, TfCountNamesTheNounInItsNumber) {
  http::RequestContext ctx;
  struct Case {
    const char* key;
    long n;
    const char* want;
  } cases[] = {{"count.documents", 0, "0 documents"},
               {"count.documents", 1, "1 document"},
               {"count.documents", 2, "2 documents"},
               {"count.properties", 1, "1 property"},
               {"count.properties", 2, "2 properties"},
               {"flash.tribunal_bundle_created", 1, "Tribunal bundle created with statement of claim and 1 exhibit"}};
  for (const auto& c : cases) EXPECT_EQ(html::TfCount(ctx, c.key, c.n), c.want) << c.key << " " << c.n;
}

// Only text of exactly ten characters is rearranged, so a timestamp of 19 characters passes
// through whole.
TEST(Dates, FmtDateAndToday) {
  EXPECT_EQ(html::fmtDate("2024-03-05"), "05/03/2024");
  EXPECT_EQ(html::fmtDate(""), "");
  EXPECT_EQ(html::fmtDate("2024-03-05 10:00:00"), "2024-03-05 10:00:00");
  // 00:30 on 1 March in New Zealand (daylight time, +13) is still 28 February in UTC.
  runtime::FakeClock clock(sys_days{2024y / February / 29} + 11h + 30min);
  // 11:30 UTC on 29 February plus 13 hours is 00:30 on 1 March, so a date taken in UTC would be a
  // day behind. The leap day also checks that the month rolls over correctly.
  EXPECT_EQ(html::todayStr(clock), "2024-03-01");
}

// Months 0 and 13 sit just outside the table and must give empty names rather than read past it.
// For monthYearName the month needs two digits, so "2026-3" comes back as it is, while the day of
// "2027-01-31" is ignored.
TEST(Dates, MonthNames) {
  struct Case {
    unsigned month;
    std::string_view name, shortName;
  };
  for (const Case& c : {Case{1, "January", "Jan"}, Case{3, "March", "Mar"}, Case{5, "May", "May"},
                        Case{9, "September", "Sep"}, Case{12, "December", "Dec"}, Case{0, "", ""}, Case{13, "", ""}}) {
    EXPECT_EQ(html::monthName(c.month), c.name) << c.month;
    EXPECT_EQ(html::monthShortName(c.month), c.shortName) << c.month;
  }
  struct Text {
    std::string_view in, out;
  };
  for (const Text& c :
       {Text{"2026-03", "March 2026"}, Text{"2026-12", "December 2026"}, Text{"2027-01-31", "January 2027"},
        Text{"2026-13", "2026-13"}, Text{"2026-00", "2026-00"}, Text{"2026-3", "2026-3"}, Text{"x", "x"}, Text{"", ""}})
    EXPECT_EQ(html::monthYearName(c.in), c.out) << c.in;
}

TEST(Settings, StaticAndSiteURLs) {
  {
    // The inner block ends this guard before the second one is made, so the two sets of settings
    // never overlap.
    SettingsGuard g({.AppVersion = "", .AppDomain = "", .PublicSiteDomain = "tallowbrook.nz"});
    EXPECT_EQ(html::staticURL("/static/htmx.min.js"), "/static/htmx.min.js");
    http::RequestContext ctx;
    EXPECT_EQ(html::mainSiteURL(ctx, "/privacy"), "https://tallowbrook.nz/privacy");
    EXPECT_EQ(html::pmSiteURL(), "https://pm.tallowbrook.nz");
    EXPECT_EQ(html::applySiteURL(), "https://apply.tallowbrook.nz");
  }
  // Both domains are set here to show which one wins: the addresses name tallowbrook, not x.nz.
  SettingsGuard g({.AppVersion = "v0.69.93", .AppDomain = "tallowbrook", .PublicSiteDomain = "x.nz"});
  EXPECT_EQ(html::staticURL("/static/tailwind.min.css"), "/static/tailwind.min.css?v=v0.69.93");
  http::RequestContext ctx;
  // An empty path adds no slash after the domain.
  EXPECT_EQ(html::mainSiteURL(ctx, ""), "https://tallowbrook");
  http::Request au;  // a request that came by the Australian site, tagged as the chain tags it
  au.host = jurisdiction::SiteHostOf("AU");
  jurisdiction::DetectAsTheChainDoes(au);
  EXPECT_EQ(html::mainSiteURL(au.ctx, "/privacy"), "https://tallowbrook/au/privacy");
}

// One Config is read twice with a different AppEnv. As self-hosted, the public domain is the host
// of CloudBaseURL, without its scheme and "/api" path; as "prod", CloudBaseURL is still set but
// the public domain follows AppDomain.
TEST(Settings, FromConfig) {
  runtime::Config cfg;
  cfg.AppEnv = "self-hosted";
  cfg.AppDomain = "tallowbrook";
  cfg.CloudBaseURL = "https://cloud.example.nz/api";
  html::Settings s = html::pageSettings(cfg, "v1.0.0");
  EXPECT_TRUE(s.selfHostedMode);
  EXPECT_EQ(s.AppVersion, "v1.0.0");
  EXPECT_EQ(s.AppDomain, "tallowbrook");
  EXPECT_EQ(s.PublicSiteDomain, "cloud.example.nz");
  cfg.AppEnv = "prod";
  cfg.AppDomain = "example.nz";
  s = html::pageSettings(cfg, "v1.0.0");
  EXPECT_FALSE(s.selfHostedMode);
  EXPECT_EQ(s.PublicSiteDomain, "example.nz");
}

// What a self-hosted instance serves, for the links of its pages.
struct InstanceRoutes : http::RouteLookup {
  // Matches whole paths, with neither "/contact" nor "/" among them. A caller must therefore cut
  // off a query or fragment before asking: "/blog/a#x" would not be found as it stands.
  bool Has(std::string_view method, std::string_view path) const override {
    return method == "GET" && (path == "/faq" || path == "/blog/a" || path == "/app/contact");
  }
};

TEST(Links, AContactFormAndPagesNotServedGoWhereTheyAre) {
  runtime::Config cfg;
  cfg.AppEnv = "self-hosted";
  cfg.AppDomain = "tallowbrook";
  cfg.CloudBaseURL = "https://cloud.example.nz";
  SettingsGuard g(html::pageSettings(cfg, "v1.0.0"));
  InstanceRoutes routes;
  http::RequestContext ctx;
  // The context holds a pointer to the routes, so the table has to outlive its use here.
  ctx.routes = &routes;
  EXPECT_EQ(html::contactPageURL(ctx), "/app/contact");
  // The rows cover, in order: served paths left alone, the contact form moved with its query kept,
  // an unserved path sent to the public site with its fragment, addresses on other hosts left
  // alone, and repeated links followed by an unclosed attribute that must be copied through
  // unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"(<a href="/faq">F</a> <a href="/blog/a#x">A</a>)", R"(<a href="/faq">F</a> <a href="/blog/a#x">A</a>)"},
      {R"(<a href="/contact?subject=A&amp;b=1">C</a>)", R"(<a href="/app/contact?subject=A&amp;b=1">C</a>)"},
      {R"(<a class="u" href="/integrations/xero#top">X</a>)",
       R"(<a class="u" href="https://cloud.example.nz/integrations/xero#top">X</a>)"},
      {R"(<a href="//elsewhere.example/x">E</a><a href="https://x.example/contact">Y</a><a href="/">H</a>)",
       R"(<a href="//elsewhere.example/x">E</a><a href="https://x.example/contact">Y</a><a href="https://cloud.example.nz/">H</a>)"},
      {R"(<a href="/contact">1</a><a href="/contact">2</a><a href="/missing)",
       R"(<a href="/app/contact">1</a><a href="/app/contact">2</a><a href="/missing)"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::servedLinks(ctx, c.in), c.out) << c.in;
  // Where the site serves its public contact form, links stay as they are.
  struct CloudRoutes : http::RouteLookup {
    bool Has(std::string_view, std::string_view path) const override { return path == "/contact"; }
  } cloud;
  // The self-hosted settings are still in force, so this shows that the served route decides where
  // a contact link goes, not the edition.
  ctx.routes = &cloud;
  EXPECT_EQ(html::contactPageURL(ctx), "/contact");
  EXPECT_EQ(html::servedLinks(ctx, R"(<a href="/contact?subject=A">C</a>)"), R"(<a href="/contact?subject=A">C</a>)");
}

TEST(Context, Accessors) {
  http::RequestContext ctx;
  EXPECT_EQ(html::shLangQS(ctx), "");
  ctx.locale = "zh-cn";
  EXPECT_EQ(html::shLangQS(ctx), "?lang=zh-cn");
  EXPECT_FALSE(html::isActingAs(ctx));
  ctx.actingAsUser = "u1";
  EXPECT_TRUE(html::isActingAs(ctx));

  // Initials are whole characters, not bytes: "é" is upper-cased to "É", and a no-break space
  // (U+00A0) or ideographic space (U+3000) separates words like a plain one. A single word gives
  // one letter rather than the same letter twice.
  std::pair<const char*, const char*> names[] = {
      {"Harbour View Rentals", "HR"}, {"  alice  ", "A"}, {"", "?"}, {"   \t ", "?"}, {"émile zola", "ÉZ"},
      {"\u00a0ōrewa\u3000bay", "ŌB"}, {"李 小龙", "李小"}};
  for (auto [name, want] : names) EXPECT_EQ(html::initialsOf(name), want) << name;
}

TEST(Flash, Text) {
  http::RequestContext ctx;
  EXPECT_TRUE(html::flashIsError("ERR:"));
  EXPECT_FALSE(html::flashIsError("err:x"));
  EXPECT_FALSE(html::flashIsError("OK:x"));
  // The singular is picked by the text "1", so "01" stays plural. A "count.noun:n" argument whose
  // n is not a plain number, such as "x" or "-1", is inserted as written. Text before the first
  // bar that is no catalogue key still serves as the format: only "%s" and "%d" take arguments, so
  // "%n" and "%x" survive, "%%" becomes "%" and a spare argument is dropped.
  std::pair<const char*, const char*> cases[] = {
      {"ERR:", ""},
      {"err:oops", "err:oops"},
      {"OK:Saved", "OK:Saved"},
      {"flash.property_created", "Property created"},
      {"ERR:flash.property_created", "Property created"},
      {"flash.txn_matched_count|3", "3 transactions matched"},
      {"flash.txn_matched_count|", " transactions matched"},
      // A count reads in its noun's number: the key's "_one" text for a first argument of 1, and
      // the catalogue's count phrase for an argument "count.<noun>:<n>".
      {"flash.txn_matched_count|0", "0 transactions matched"},
      {"flash.txn_matched_count|1", "1 transaction matched"},
      {"flash.txn_matched_count|2", "2 transactions matched"},
      {"flash.txn_matched_count|01", "01 transactions matched"},
      {"flash.bank_cdr_connected|1|Open Banking (NZ)", "1 bank account connected via Open Banking (NZ)."},
      {"flash.bank_cdr_connected|2|Open Banking (NZ)", "2 bank accounts connected via Open Banking (NZ)."},
      {"flash.migrate.to_cloud_success|count.properties:0|count.tenants:1|count.transactions:2",
       "Uploaded to cloud: 0 properties, 1 tenant, 2 transactions."},
      {"flash.migrate.to_cloud_success|count.properties:1|count.tenants:2|count.transactions:1",
       "Uploaded to cloud: 1 property, 2 tenants, 1 transaction."},
      {"flash.migrate.to_cloud_success|count.properties:x|count.tenants:-1|count.transactions:",
       "Uploaded to cloud: count.properties:x, count.tenants:-1, count.transactions:."},
      {"|flash.property_created", "|flash.property_created"},
      {"Please fill in all fields.", "Please fill in all fields."},
      {"no.such.key", "no.such.key"},
      {"%n%s%x|a", "%na%x"},
      {"100%%|x", "100%"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(html::flashText(ctx, v), want) << v;

  EXPECT_EQ(html::translateFlash(ctx, "flash.property_created"), "Property created");
  EXPECT_EQ(html::translateFlash(ctx, "ERR:flash.property_created"), "Property created");
  // Unlike flashText, translateFlash keeps the "ERR:" of a literal message, so flashIsError still
  // recognises the result.
  EXPECT_EQ(html::translateFlash(ctx, "ERR:Boom"), "ERR:Boom");
  EXPECT_EQ(html::translateFlash(ctx, "flash.txn_matched_count|3"), "flash.txn_matched_count|3");
  // The pseudo locale marks a missing key with brackets, where the default locale shows the bare
  // key.
  ctx.locale = "pseudo";
  EXPECT_EQ(html::flashText(ctx, "no.such.key"), "[!no.such.key!]");
}

TEST(Flash, Utf8PrefixNeverSplitsACharacter) {
  std::string ascii(201, 'a');
  EXPECT_EQ(html::utf8Prefix(ascii, 200).size(), 200u);
  // Text of exactly the limit is kept whole. The size is read within the same expression because
  // the substring is a temporary.
  EXPECT_EQ(html::utf8Prefix(ascii.substr(0, 200), 200).size(), 200u);
  // A three-byte character at bytes 199..201 (1-based) is dropped whole.
  std::string s = std::string(198, 'a') + "中" + "b";
  // A plain cut at 200 would keep two of the character's three bytes, so the result falls back to
  // 198.
  EXPECT_EQ(html::utf8Prefix(s, 200), std::string(198, 'a'));
  std::string s2 = std::string(197, 'a') + "中" + "b";  // ends exactly at byte 200
  EXPECT_EQ(html::utf8Prefix(s2, 200), std::string(197, 'a') + "中");
}

}  // namespace
