#include "server/router.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>

#include "jurisdiction/context.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "server/routes.h"
#include "store/testing/testdb.h"

namespace {

struct Site {
  runtime::Config cfg;
  storetest::TestDB db;
  handler::Handler h;
  http::HandlerFunc site;

  explicit Site(bool selfHosted, bool withOwner = true) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "tallowbrook.nz";
    if (withOwner) db.AddOwner("owner@example.com");
    h.DB = &db.db();
    h.Cfg = &cfg;
    site = server::buildRouter(cfg, h);
  }

  http::Response call(const std::string& method, const std::string& target, const std::string& host = "",
                      std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host.empty() ? cfg.AppDomain : host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    // As browsers send it: production refuses bare page requests without one.
    if (req.headers.Get("Accept-Language").empty()) req.headers.Add("Accept-Language", "en-NZ");
    req.body = std::move(body);
    http::Response res;
    site(req, res);
    return res;
  }
};

// Sent back by the CSRF check (whatever the route behind it would have answered).
bool csrfRefused(const http::Response& r) {
  return r.status == 303 && r.headers.Get("Location").find("flashErr=auth.session_expired") != std::string::npos;
}

std::string cookie(const http::Response& r, const std::string& name) {
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v;
  return {};
}

}  // namespace

TEST(Dispatch, HostPicksTheRouter) {
  Site s(true);
  // The landlord router alone serves its robots file and /sw.js.
  struct Case {
    const char* host;
    bool landlord;
  };
  for (auto c : {Case{"tallowbrook", true}, Case{"LISTINGS.tallowbrook", true}, Case{"directory.tallowbrook", true},
                 Case{"www.tallowbrook", true},
                 Case{"listings.tallowbrook", false}, Case{"pm.tallowbrook:8443", false},
                 Case{"apply.tallowbrook", false}, Case{"apply-au.tallowbrook:443", false}}) {
    auto robots = s.call("GET", "/robots.txt", c.host);
    EXPECT_EQ(robots.Body().starts_with("User-agent: GPTBot"), c.landlord) << c.host;
    EXPECT_EQ(s.call("GET", "/sw.js", c.host).status, c.landlord ? 200 : 404) << c.host;
    if (c.landlord) {
      EXPECT_EQ(robots.headers.Get("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(robots.headers.Get("Cache-Control"), "public, max-age=86400");
      EXPECT_TRUE(robots.Body().starts_with("User-agent: GPTBot\nAllow: /\n"));
    }
  }
  // Hosts no subdomain router takes reach the landlord router, whose host rule refuses those that
  // are not the instance's name.
  for (auto host : {"pm.tallowbrook.", "[::1]:8443", "localhost"})
    EXPECT_EQ(s.call("GET", "/robots.txt", host).status, 403) << host;
  // Only the listings board has no CSRF check; no host sets the cookie on an answer that is not a page.
  EXPECT_FALSE(csrfRefused(s.call("POST", "/app/x", "listings.tallowbrook")));
  for (auto host : {"tallowbrook", "pm.tallowbrook", "apply.tallowbrook"})
    EXPECT_TRUE(csrfRefused(s.call("POST", "/app/x", host))) << host;
  for (auto host : {"tallowbrook", "pm.tallowbrook", "apply.tallowbrook", "listings.tallowbrook"})
    EXPECT_EQ(cookie(s.call("GET", "/healthz", host), "tb_csrf"), "") << host;
}

TEST(Dispatch, SharedRoutesOnEveryHost) {
  Site s(true);
  for (auto host : {"tallowbrook", "apply.tallowbrook", "pm.tallowbrook", "listings.tallowbrook"}) {
    for (auto path : {"/.well-known/traffic-advice", "/.well-known/apple-app-site-association", "/apple-app-site-association"}) {
      auto r = s.call("GET", path, host);
      EXPECT_EQ(r.status, 200) << host << path;
      EXPECT_EQ(r.body, "{}");
      EXPECT_EQ(r.headers.Get("Content-Type"), "application/json");
      EXPECT_EQ(r.headers.Get("Cache-Control"), "public, max-age=86400");
    }
    auto missing = s.call("GET", "/static/nope.js", host);
    EXPECT_EQ(missing.status, 404) << host;
    EXPECT_EQ(missing.body, "404 page not found\n");
    EXPECT_EQ(missing.headers.Get("Cache-Control"), "public, max-age=31536000, immutable");

    auto logo = s.call("GET", "/static/logo.png", host);
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.headers.Get("Content-Type"), "image/png");
    EXPECT_EQ(logo.Body().substr(1, 3), "PNG");

    auto ico = s.call("GET", "/favicon.ico", host);
    EXPECT_EQ(ico.headers.Get("Content-Type"), "image/x-icon");
    EXPECT_EQ(ico.headers.Get("Cache-Control"), "public, max-age=604800");
    EXPECT_EQ(ico.Body().substr(0, 4), std::string_view("\0\0\1\0", 4));
    auto head = s.call("HEAD", "/favicon.ico", host);
    EXPECT_EQ(head.status, 405);
    EXPECT_EQ(head.headers.Values("Allow"), std::vector<std::string>{"GET"});
    for (auto path : {"/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"}) {
      auto touch = s.call("GET", path, host);
      EXPECT_EQ(touch.headers.Get("Content-Type"), "image/png") << path;
      EXPECT_EQ(touch.headers.Get("Cache-Control"), "public, max-age=604800");
    }

    auto lang = s.call("GET", "/set-language/mi", host, {{"Referer", "https://tallowbrook/app/?lang=en"}});
    EXPECT_EQ(lang.status, 303) << host;
    EXPECT_EQ(lang.headers.Get("Location"), "https://tallowbrook/app/");

    // The chain's headers.
    auto any = s.call("GET", "/no/such/page", host);
    EXPECT_EQ(any.status, 404);
    EXPECT_EQ(any.headers.Get("X-Frame-Options"), "DENY") << host;
    EXPECT_EQ(any.headers.Get("Strict-Transport-Security"), "max-age=63072000; includeSubDomains");
    EXPECT_EQ(any.headers.Get("Vary"), "Cookie");
  }
}

TEST(Landlord, SelfHostedInlineAnswers) {
  Site s(true);
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  for (auto c : {Case{"/", 302, "/app/"}, Case{"/nz", 302, "/app/"}, Case{"/nz/", 302, "/app/"},
                 Case{"/nz/login", 302, "/login"}, Case{"/nz/register", 302, "/login"}, Case{"/au", 302, "/au/"},
                 Case{"/au?x=1", 302, "/au/?x=1"}, Case{"/find-a-pm", 301, "/property-managers"},
                 Case{"/app/auth/login", 303, "/login?"}, Case{"/app/auth/register?next=%2Fapp%2F", 303, "/register?next=%2Fapp%2F"}}) {
    auto r = s.call("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.headers.Get("Location"), c.location) << c.target;
  }
  // The directory host's root is the directory; its other pages are the ordinary ones.
  auto dir = s.call("GET", "/", "directory.tallowbrook");
  EXPECT_EQ(dir.status, 301);
  EXPECT_EQ(dir.headers.Get("Location"), "/property-managers");
  EXPECT_EQ(s.call("GET", "/au", "directory.tallowbrook").headers.Get("Location"), "/au/");

  auto sw = s.call("GET", "/sw.js");
  EXPECT_EQ(sw.status, 200);
  EXPECT_EQ(sw.headers.Get("Content-Type"), "application/javascript");
  EXPECT_EQ(sw.headers.Get("Cache-Control"), "no-cache");
  EXPECT_EQ(sw.body.find("{{VERSION}}"), std::string::npos);
  EXPECT_NE(sw.body.find("const VERSION = '" + std::string(buildinfo::kVersion) + "';"), std::string::npos);
}

TEST(Landlord, CloudInlineAnswers) {
  Site s(false, false);
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  for (auto c : {Case{"/", 302, "/nz/"}, Case{"/?utm=a%20b", 302, "/nz/?utm=a%20b"}, Case{"/nz?x=1", 302, "/nz/?x=1"},
                 Case{"/au", 302, "/au/"}, Case{"/static/logo.png", 200, ""}}) {
    auto r = s.call("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.headers.Get("Location"), c.location) << c.target;
  }
  // The CSRF cookie is shared by the application's subdomains.
  EXPECT_NE(cookie(s.call("GET", "/login"), "tb_csrf").find("; Domain=.tallowbrook.nz;"), std::string::npos);
  // The language choice too, in the cloud edition.
  auto lang = s.call("GET", "/healthz?lang=%20ZH-TW%20", "www.tallowbrook.nz");
  EXPECT_EQ(cookie(lang, "tb_lang"), "tb_lang=zh-cn; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax");
}

TEST(Landlord, FirstRunSendsEveryGetToSetupUntilAnOwnerExists) {
  Site s(true, false);
  for (auto target : {"/app/", "/static/logo.png", "/", "/robots.txt"}) {
    auto r = s.call("GET", target);
    EXPECT_EQ(r.status, 302) << target;
    EXPECT_EQ(r.headers.Get("Location"), "/setup");
  }
  EXPECT_NE(s.call("GET", "/setup").status, 302);
  EXPECT_EQ(s.call("GET", "/healthz").headers.Get("Content-Type"), "application/json") << "health answers during the first run";
  auto post = s.call("POST", "/contact");  // refused by the CSRF check, not redirected to /setup
  EXPECT_EQ(post.headers.Get("Location"), "/contact?flashErr=auth.session_expired");
  // Other hosts have no first-run redirect.
  EXPECT_EQ(s.call("GET", "/static/logo.png", "pm.tallowbrook").status, 200);

  s.db.AddOwner("first@example.com");
  EXPECT_EQ(s.call("GET", "/").headers.Get("Location"), "/app/");
}

TEST(Landlord, ChainRefusesForgedPostsAndOversizedBodies) {
  Site s(true);
  auto r = s.call("POST", "/app/properties/123/edit");
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.headers.Get("Location"), "/app/properties/123?flashErr=auth.session_expired");
  EXPECT_EQ(cookie(r, "tb_csrf"), "") << "a redirect sets no CSRF cookie";
  std::string tok = cookie(s.call("GET", "/login"), "tb_csrf").substr(8, 64);
  ASSERT_TRUE(RE2::FullMatch(tok, "[0-9a-f]{64}"));

  std::vector<std::pair<std::string, std::string>> form = {
      {"Cookie", "tb_csrf=" + tok}, {"Content-Type", "application/x-www-form-urlencoded"}, {"X-CSRF-Token", tok}};
  EXPECT_FALSE(csrfRefused(s.call("POST", "/app/properties/123/edit", "", form, "_csrf="))) << "empty field, right header";
  EXPECT_TRUE(csrfRefused(s.call("POST", "/app/properties/123/edit", "", form, "_csrf=" + std::string(64, '0'))));
  EXPECT_TRUE(csrfRefused(s.call("POST", "/reset-password")));
  EXPECT_FALSE(csrfRefused(s.call("POST", "/reset-password/tok")));

  std::string big(10 << 20, 'a');
  EXPECT_NE(s.call("POST", "/app/x", "", form, big).status, 413);
  big.push_back('a');
  EXPECT_EQ(s.call("POST", "/app/x", "", form, big).status, 413);
}

TEST(BuildRouter, SigningKeyLoadsOrIsLoggedOnce) {
  auto dir = std::filesystem::temp_directory_path() / ("tb-router-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string captured;
  logging::SetCapture(&captured);
  {
    runtime::Config cfg;
    cfg.AppEnv = "self-hosted";
    cfg.SigningKeyPath = (dir / "signing.key").string();
    handler::Handler h;
    h.Cfg = &cfg;
    server::buildRouter(cfg, h);
    ASSERT_TRUE(h.Signer);
    EXPECT_NE(captured.find("signing: loaded key"), std::string::npos);
  }
  captured.clear();
  {
    runtime::Config cfg;
    cfg.AppEnv = "self-hosted";
    cfg.SigningKeyPath = dir.string();  // a folder: unreadable as a key
    handler::Handler h;
    h.Cfg = &cfg;
    auto site = server::buildRouter(cfg, h);
    EXPECT_FALSE(h.Signer);
    size_t at = captured.find("signing: failed to load key");
    EXPECT_NE(at, std::string::npos) << captured;
    EXPECT_EQ(captured.find("signing: failed to load key", at + 1), std::string::npos);
    http::Request req;
    http::SetTarget(req, "/.well-known/traffic-advice");
    req.method = "GET";
    req.host = "tallowbrook";
    http::Response res;
    site(req, res);
    EXPECT_EQ(res.status, 200);
  }
  logging::SetCapture(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(JurisdictionMiddleware, DefaultCountryOnlyWhenExactlyNZOrAU) {
  struct Case {
    const char* setting;
    const char* path;
    const char* want;
  };
  for (auto c : {Case{"AU", "/", "AU"}, Case{"NZ", "/", "NZ"}, Case{"au", "/", "NZ"}, Case{"QLD", "/", "NZ"},
                 Case{"", "/", "NZ"}, Case{"NZ", "/au/faq", "AU"}}) {
    runtime::Config cfg;
    cfg.DefaultJurisdiction = c.setting;
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, c.path);
    req.host = "tallowbrook";
    http::Response res;
    std::string got;
    server::jurisdictionMiddleware(cfg)(req, res, [&](http::Request& r, http::Response&) {
      got = std::string(jurisdiction::CountryFromContext(r.ctx));
    });
    EXPECT_EQ(got, c.want) << c.setting << " " << c.path;
  }
}

TEST(UnlessSelfHosted, PassThroughInTheSelfHostedEdition) {
  http::Middleware refuse = [](http::Request&, http::Response& res, const http::HandlerFunc&) { res.status = 429; };
  for (auto [env, want] : {std::pair{"self-hosted", 200}, std::pair{"prod", 429}}) {
    runtime::Config cfg;
    cfg.AppEnv = env;
    http::Request req;
    http::Response res;
    server::unlessSelfHosted(cfg, refuse)(req, res, [](http::Request&, http::Response& r) { r.status = 200; });
    EXPECT_EQ(res.status, want) << env;
  }
}

TEST(Releases, RoutesInBothEditions) {
  for (bool selfHosted : {true, false}) {
    Site s(selfHosted);
    auto txt = s.call("GET", "/self-hosted/releases/latest.txt");
    EXPECT_EQ(txt.status, 200) << selfHosted;
    EXPECT_EQ(txt.body, std::string(buildinfo::kVersion) + "\n");
    auto json = s.call("GET", "/self-hosted/releases/latest.json");
    EXPECT_EQ(json.status, 200) << "the fixed path, not a release file";
    EXPECT_EQ(json.headers.Get("Content-Type"), "application/json");
    EXPECT_EQ(s.call("GET", "/self-hosted/releases/tallowbrook-linux-amd64").status, 404) << "no releases folder";
  }
}

TEST(NetworkThread, FixedAnswersOnlyAndNeverACrawlerTheGateMayLookUp) {
  struct Case {
    std::string method, path, agent;
    bool inline_;
  } cases[] = {
      {"GET", "/static/app.css", "Mozilla/5.0", true},
      {"HEAD", "/robots.txt", "", true},
      {"GET", "/healthz", "curl/8.0", true},
      {"POST", "/static/app.css", "Mozilla/5.0", false},
      {"GET", "/app/properties", "Mozilla/5.0", false},
      // A crawler the geo gate verifies by reverse DNS may wait up to the DNS time limit.
      {"GET", "/robots.txt", "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", false},
      {"GET", "/static/app.css", "Mozilla/5.0 (compatible; bingbot/2.0)", false},
      // One the gate takes by its name alone does not.
      {"GET", "/robots.txt", "Mozilla/5.0 (compatible; AhrefsBot/7.0)", true},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    http::SetTarget(req, c.path);
    if (!c.agent.empty()) req.headers.Set("User-Agent", c.agent);
    EXPECT_EQ(server::RunsOnNetworkThread(req), c.inline_) << c.method << " " << c.path << " " << c.agent;
  }
}

TEST(Landlord, XeroPageOnThePublicCloudSite) {
  Site cloud(false, false);
  for (const char* path : {"/integrations/xero", "/nz/integrations/xero", "/au/integrations/xero"}) {
    auto r = cloud.call("GET", path);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find(">TallowBrook talks to Xero</h1>"), std::string::npos) << path;
    const bool au = std::string_view(path).starts_with("/au/");
    EXPECT_EQ(r.body.find("your ATO rental schedule.") != std::string::npos, au) << path;
    EXPECT_EQ(r.body.find("how the IRD treats it.") != std::string::npos, !au) << path;
    // The site takes no demo requests yet: no form that would post nowhere.
    EXPECT_EQ(r.body.find("/demo/request"), std::string::npos) << path;
    EXPECT_NE(r.body.find("from Accounting, Team Access"), std::string::npos) << path;
    EXPECT_NE(r.body.find("<a href=\"/register\""), std::string::npos) << path;
  }
  // The self-hosted edition offers no Xero link, so no page about one.
  Site sh(true);
  EXPECT_EQ(sh.call("GET", "/integrations/xero").status, 404);
}
