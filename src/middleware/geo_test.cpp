// The geo-blocker's gate: host rule, scanner ban, country and hosting-network rules over small
// MaxMind databases written by Debian's MaxMind::DB::Writer, crawler verification and the strip rule.
#include "middleware/geo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "runtime/runtime_testing.h"

namespace middleware {
namespace {

// Fake clocks start at this fixed time, so bans, counting periods and remembered DNS results age
// only through Advance.
const runtime::TimePoint kGeoT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};

// The defaults describe a request that passes, so a case names only what it changes. Giving
// headers replaces the whole list, so Accept-Language goes too unless the case repeats it.
struct GeoReq {
  std::string path = "/";
  std::string ip = "1.2.3.4";
  std::string host = "tallowbrook.test";
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept-Language", "en"}};
};

// served records whether the handler ran, which the status alone cannot prove.
struct Answer {
  int status;
  std::string body;
  bool served;
};

// Sends one request through the gate to a handler that answers handlerStatus, which is how the ban
// test produces 404s. remoteAddr is the same loopback address for every request, so cases differ
// by ctx.clientIP.
Answer pass(GeoBlocker& g, const GeoReq& r, int handlerStatus = 200) {
  http::Request req;
  req.method = r.method;
  req.path = r.path;
  req.host = r.host;
  req.remoteAddr = "127.0.0.1:4000";
  req.ctx.clientIP = r.ip;
  for (auto& [k, v] : r.headers) req.headers.Set(k, v);
  http::Response res;
  bool served = false;
  // The middleware is built afresh for each request, so the count of 404 answers has to live in
  // the blocker and not in the returned function.
  g.Middleware()(req, res, [&](http::Request&, http::Response& w) {
    served = true;
    w.status = handlerStatus;
  });
  return {res.status, res.body, served};
}

// The test databases, written once per run.
std::string mmdbDir() {
  // The initialiser runs on the first call only. The directory object inside is static as well,
  // otherwise it would be destroyed when the lambda returns and take the databases with it.
  static std::string dir = [] {
    static runtime::testutil::TempDir tmp;  // removed when the run ends
    const std::string d = tmp.path();
    const char* src = std::getenv("TB_SOURCE_DIR");
    std::string script = std::string(src ? src : ".") + "/tests/geo/write_test_mmdb.pl";
    // ASSERT_EQ cannot be used here because it returns void from a function that returns a string.
    // When the script fails, the run goes on and the loaded checks of the tests fail too.
    EXPECT_EQ(std::system(("/usr/bin/perl " + script + " " + d).c_str()), 0);
    return d;
  }();
  return dir;
}

TEST(GeoBlocker, HostRuleAdmitsTheDomainAndItsSubdomainsOnly) {
  // The configured domain has capitals and a port on purpose: both must be ignored for the plain
  // host names below to match.
  GeoBlocker g({.domain = "TallowBrook.test:443", .extraHosts = {"inst.example"}});
  // The near misses "tallowbrook.testx.com" and "xtallowbrook.test" would pass a bare prefix or
  // suffix comparison. /healthz is exempt as an exact path, so /healthz/x is refused.
  struct Case {
    std::string host, path;
    int status;
  } cases[] = {
      {"tallowbrook.test", "/", 200},      {"TALLOWBROOK.TEST:8443", "/", 200},
      {"x.tallowbrook.test", "/", 200},    {"inst.example", "/", 200},
      {"a.inst.example:9", "/", 200},      {"tallowbrook.testx.com", "/", 403},
      {"xtallowbrook.test", "/", 403},     {"localhost", "/", 403},
      {"127.0.0.1:443", "/", 403},         {"evil.example", "/healthz", 200},
      {"evil.example", "/healthz/x", 403},
  };
  for (const auto& c : cases) {
    Answer a = pass(g, {.path = c.path, .host = c.host});
    EXPECT_EQ(a.status, c.status) << c.host << c.path;
    if (c.status == 403) {
      EXPECT_EQ(a.body, "Forbidden\n");
    }
  }
  GeoBlocker open({});
  EXPECT_EQ(pass(open, {.host = "anything"}).status, 200) << "no domain, no host rule";
}

TEST(GeoBlocker, TwentyNotFoundAnswersBanForAnHour) {
  // Declared before the blocker, which keeps a plain pointer to it, so the clock is destroyed
  // last.
  runtime::FakeClock clock(kGeoT0);
  GeoBlocker g({.domain = "tallowbrook.test", .clock = &clock});
  for (int i = 0; i < 19; ++i) ASSERT_EQ(pass(g, {.path = "/wp-admin"}, 404).status, 404);
  EXPECT_EQ(pass(g, {.path = "/"}).status, 200) << "19 do not ban";
  // The answer is counted after the handler has run, so the request that reaches 20 still gets its
  // 404 and the next one is refused.
  Answer twentieth = pass(g, {.path = "/x"}, 404);
  EXPECT_EQ(twentieth.status, 404) << "the 20th is still answered";
  Answer next = pass(g, {.path = "/"});
  EXPECT_EQ(next.status, 403);
  EXPECT_FALSE(next.served);
  EXPECT_EQ(pass(g, {.ip = "5.6.7.8"}).status, 200) << "other addresses pass";
  ASSERT_EQ(g.BannedIPs().size(), 1u);
  EXPECT_EQ(g.BannedIPs()[0].IP, "1.2.3.4");
  EXPECT_EQ(g.BannedIPs()[0].HitCount, 20);
  clock.Advance(std::chrono::minutes(59));
  EXPECT_EQ(pass(g, {}).status, 403);
  // This makes exactly 60 minutes, where the ban has already ended. The refused request at minute
  // 59 did not prolong it.
  clock.Advance(std::chrono::minutes(1));
  EXPECT_EQ(pass(g, {}).status, 200) << "the ban lasts an hour";
  EXPECT_TRUE(g.BannedIPs().empty());

  // Known crawlers and loopback clients are never counted; a period lasts ten minutes.
  for (int i = 0; i < 25; ++i) {
    // 25 answers exceed the limit of 20, so these addresses would be banned if their answers
    // counted.
    pass(g, {.path = "/x", .ip = "9.9.9.9", .headers = {{"User-Agent", "Mozilla/5.0 (compatible; AhrefsBot/7.0)"}}},
         404);
    pass(g, {.path = "/x", .ip = "127.0.0.1"}, 404);
    pass(g, {.path = "/x", .ip = "::1"}, 404);
  }
  EXPECT_EQ(pass(g, {.ip = "9.9.9.9"}).status, 200);
  EXPECT_EQ(pass(g, {.ip = "127.0.0.1"}).status, 200);
  // 19 answers, then one more 11 minutes later, make 20 in total but only one in the new period.
  for (int i = 0; i < 19; ++i) pass(g, {.path = "/x", .ip = "8.8.4.4"}, 404);
  clock.Advance(std::chrono::minutes(11));
  pass(g, {.path = "/x", .ip = "8.8.4.4"}, 404);
  EXPECT_EQ(pass(g, {.ip = "8.8.4.4"}).status, 200) << "a new period starts after ten minutes";
}

TEST(GeoBlocker, CountryRuleWithVerifiedDatabase) {
  const std::string dir = mmdbDir();
  // The list is untidy on purpose: spaces, lower case and an empty last item must not keep NZ and
  // AU from being recognised.
  GeoBlocker g({.countryDBPath = dir + "/country.mmdb", .allowedCountries = " nz, AU ,", .domain = "tallowbrook.test"});
  ASSERT_TRUE(g.CountryDBLoaded());
  EXPECT_EQ(g.ProbeFailReason(), "");
  EXPECT_EQ(g.LookupCountry("1.2.3.9"), "AU");
  EXPECT_EQ(g.LookupCountry("not an address"), "");
  const std::string msg = "This service is only available in New Zealand and select countries.\n";
  // Private and link-local addresses pass without a country, while a public address without one is
  // refused. The Referer case is refused although its address is in an allowed country, and with
  // the same message.
  struct Case {
    GeoReq r;
    int status;
  } cases[] = {
      {{.ip = "122.56.1.1"}, 200},
      {{.ip = "1.2.3.4"}, 200},
      {{.ip = "5.6.7.8"}, 403},
      {{.path = "/healthz", .ip = "5.6.7.8"}, 200},
      {{.ip = "5.6.7.8", .headers = {{"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1)"}}}, 200},
      {{.ip = "5.6.7.8", .headers = {{"User-Agent", "Mozilla/5.0 (compatible; SemrushBot/7)"}}}, 403},
      {{.ip = "192.168.1.20"}, 200},
      {{.ip = "10.0.0.1"}, 200},
      {{.ip = "fe80::1"}, 200},
      {{.ip = "200.1.1.1"}, 403},  // no country found, public address
      {{.ip = "1.2.3.4", .headers = {{"Referer", "https://GOOGEL.co.nz/search?q=x"}}}, 403},
  };
  for (const auto& c : cases) {
    Answer a = pass(g, c.r);
    EXPECT_EQ(a.status, c.status) << c.r.ip << " " << c.r.path;
    if (c.status == 403) {
      EXPECT_EQ(a.body, msg);
    }
  }

  // This file opens but gives a wrong country for a probe address, so the rule is switched off and
  // the reason is kept for the health report.
  GeoBlocker bad({.countryDBPath = dir + "/country-bad.mmdb", .allowedCountries = "NZ"});
  EXPECT_FALSE(bad.CountryDBLoaded());
  EXPECT_EQ(bad.ProbeFailReason(), "probe 8.8.8.8: got \"GB\", want \"US\"");
  EXPECT_EQ(pass(bad, {.ip = "5.6.7.8"}).status, 200) << "a refused database blocks nobody";
  // A country database that cannot be opened leaves the reason empty; only a failed probe fills
  // it. The network database below reports the failed opening instead.
  GeoBlocker missing({.countryDBPath = dir + "/nope.mmdb", .allowedCountries = "NZ"});
  EXPECT_FALSE(missing.CountryDBLoaded());
  EXPECT_EQ(missing.ProbeFailReason(), "");
}

TEST(GeoBlocker, HostingNetworkRuleByMode) {
  const std::string dir = mmdbDir();
  // Compares the cookie's value, so a request that merely carries a session cookie does not count
  // as signed in.
  auto signedIn = [](const http::Request& r) { return r.Header("Cookie") == "tb_session=good"; };
  // Neither a domain nor a country list is set, so a refusal here comes from the network rule. The
  // mode is trimmed and lower-cased before it is compared.
  GeoBlocker g({.asnDBPath = dir + "/asn.mmdb", .asnMode = " ENFORCE ", .signedIn = signedIn});
  ASSERT_TRUE(g.ASNDBLoaded());
  EXPECT_EQ(g.ASNMode(), "enforce");
  EXPECT_EQ(pass(g, {.ip = "3.3.3.3"}).status, 403);
  EXPECT_EQ(pass(g, {.ip = "3.3.3.3", .headers = {{"Cookie", "tb_session=x"}}}).status, 403) << "an unverified cookie";
  EXPECT_EQ(pass(g, {.ip = "3.3.3.3", .headers = {{"Cookie", "tb_session=good"}}}).status, 200);
  EXPECT_EQ(pass(g, {.path = "/callback/xero", .ip = "3.3.3.3"}).status, 200);
  EXPECT_EQ(pass(g, {.path = "/api/sh/heartbeat", .ip = "3.3.3.3"}).status, 200);
  EXPECT_EQ(pass(g, {.ip = "3.3.3.3", .headers = {{"User-Agent", "GPTBot/1.0"}}}).status, 200) << "verified by name";
  EXPECT_EQ(pass(g, {.ip = "1.2.3.4"}).status, 200);

  GeoBlocker log({.asnDBPath = dir + "/asn.mmdb", .asnMode = "log"});
  EXPECT_EQ(pass(log, {.ip = "3.3.3.3"}).status, 200);
  // An unknown mode counts as off, and then the database is not loaded even though its path is
  // valid.
  GeoBlocker off({.asnDBPath = dir + "/asn.mmdb", .asnMode = "block"});
  EXPECT_EQ(off.ASNMode(), "off");
  EXPECT_FALSE(off.ASNDBLoaded());
  GeoBlocker bad({.asnDBPath = dir + "/asn-bad.mmdb", .asnMode = "enforce"});
  EXPECT_EQ(bad.ASNProbeFailReason(), "probe 8.8.8.8: asn 4771 denylisted=false want true");
  EXPECT_EQ(pass(bad, {.ip = "3.3.3.3"}).status, 200);
  // Only the prefix is compared; the rest of the text is the cause of the failed opening.
  GeoBlocker missing({.asnDBPath = dir + "/nope.mmdb", .asnMode = "enforce"});
  EXPECT_TRUE(missing.ASNProbeFailReason().starts_with("open: ")) << missing.ASNProbeFailReason();
}

// Counts look-ups in both directions, so an unchanged count shows that no DNS question was asked
// at all.
struct FakeResolver : CrawlerResolver {
  std::atomic<int> calls{0};
  std::vector<std::string> Reverse(const std::string& ip) override {
    ++calls;
    // Capitals and a trailing dot, while Forward knows only the lower-case name without the dot:
    // the blocker must normalise the name before it asks.
    if (ip == "66.249.66.1") return {"crawl-66-249-66-1.GOOGLEBOT.com."};
    // Contains googlebot.com but does not end with it, so a mere substring test would wrongly
    // accept it.
    if (ip == "66.249.66.2") return {"crawl.googlebot.com.evil.example"};
    if (ip == "66.249.66.3") return {"crawl-66-249-66-3.googlebot.com"};
    return {};
  }
  std::vector<std::string> Forward(const std::string& name) override {
    ++calls;
    if (name == "crawl-66-249-66-1.googlebot.com") return {"66.249.66.1"};
    if (name == "crawl-66-249-66-3.googlebot.com") return {"66.249.66.99"};
    return {};
  }
};

TEST(GeoBlocker, StripRuleAndCrawlerVerification) {
  runtime::FakeClock clock(kGeoT0);
  auto dns = std::make_shared<FakeResolver>();
  GeoBlocker g({.stripNoAcceptLang = true, .clock = &clock, .resolver = dns});
  // An empty list overrides the default Accept-Language header of GeoReq.
  const std::vector<std::pair<std::string, std::string>> bare = {};
  const std::vector<std::pair<std::string, std::string>> google = {
      {"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1)"}};
  struct Case {
    GeoReq r;
    int status;
  } cases[] = {
      {{.headers = bare}, 403},
      {{.headers = {{"Accept-Language", "en-NZ"}}}, 200},
      {{.path = "/robots.txt", .method = "HEAD", .headers = bare}, 200},
      {{.path = "/share/abc", .headers = bare}, 200},
      {{.method = "POST", .headers = bare}, 200},
      {{.ip = "66.249.66.1", .headers = google}, 200},  // reverse and forward agree
      {{.ip = "66.249.66.2", .headers = google}, 403},  // not a Google crawler domain
      {{.ip = "66.249.66.3", .headers = google}, 403},  // the forward lookup gives another address
      {{.headers = {{"User-Agent", "GPTBot/1.1"}}}, 200},
  };
  for (const auto& c : cases) {
    Answer a = pass(g, c.r);
    EXPECT_EQ(a.status, c.status) << c.r.ip << " " << c.r.method << " " << c.r.path;
    // The strip rule refuses with an empty body, unlike the host and country rules.
    if (c.status == 403) {
      EXPECT_EQ(a.body, "");
    }
  }
  const int calls = dns->calls;
  EXPECT_EQ(pass(g, {.ip = "66.249.66.2", .headers = google}).status, 403);
  EXPECT_EQ(dns->calls, calls) << "a failed verification is remembered";
  // One minute past the 30 for which a failure is kept, so the next request must look the address
  // up again.
  clock.Advance(std::chrono::minutes(31));
  pass(g, {.ip = "66.249.66.2", .headers = google});
  EXPECT_GT(dns->calls, calls) << "for 30 minutes";

  GeoBlocker off({.clock = &clock, .resolver = dns});
  EXPECT_EQ(pass(off, {.headers = bare}).status, 200) << "outside production nothing is stripped";
}

}  // namespace
}  // namespace middleware
