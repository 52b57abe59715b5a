/*
 * Drives the function that buildRouter returns with hand-made requests, without a network socket
 * in front of it, and checks the status, headers and body that come back, along with the rows and
 * mails a post leaves behind. RouterSite ties a configuration, a test database and a handler to
 * one built site, and its call method sends a request through the full chain. Helpers further down
 * add what a real form carries: the matching CSRF pair and a solved anti-spam token. Rate
 * limiters, page settings, the operator's identity and the anti-spam minimum age belong to the
 * process, not to a RouterSite, so tests that depend on them set them first.
 */
#include "server/router.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <optional>

#include "antispam/antispam.h"
#include "handler/public/pm_landing.h"
#include "handler/public/waitlist.h"
#include "http/url.h"
#include "jurisdiction/context.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/ratelimit.h"
#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/log.h"
#include "server/routes.h"
#include "store/testing/testdb.h"
#include "templates/helpers.h"
#include "templates/public/legal.h"

namespace {

// The handler points into cfg and db, and the site refers to the handler, so an instance must stay
// where it was built and not be copied or moved. Destruction runs from the bottom up, which takes
// the site away before the things it uses.
struct RouterSite {
  runtime::Config cfg;
  storetest::TestDB db;
  handler::Handler h;
  http::HandlerFunc site;

  // appEnv: the cloud's APP_ENV when not "prod" ("test" admits the hosts localhost and 127.0.0.1).
  explicit RouterSite(bool selfHosted, bool withOwner = true, std::string geoIPPath = "", std::string appEnv = "prod") {
    // The self-hosted flag wins: appEnv has no effect when it is set.
    cfg.AppEnv = selfHosted ? "self-hosted" : appEnv;
    cfg.AppDomain = selfHosted ? "tallowbrook" : "tallowbrook.nz";
    cfg.GeoIPPath = std::move(geoIPPath);
    // Without an owner the self-hosted landlord router answers pages with a redirect to /setup, so
    // tests of other pages need this row.
    if (withOwner) db.AddOwner("owner@example.com");
    h.DB = &db.db();
    h.Cfg = &cfg;
    // Built last, because buildRouter reads cfg and h. What it copies, such as the domain, is
    // fixed from here on; tests that change cfg afterwards reach only the code that reads it
    // through h at request time.
    site = server::buildRouter(cfg, h);
  }

  // The peer address of the next calls. Tests change it to act as another visitor, which gives
  // them a fresh rate-limit allowance and another stored address.
  std::string remote = "127.0.0.1:50000";

  // Builds one request, runs it to the end on the calling thread and returns the response. An
  // empty host stands for the site's own domain. Nothing is carried over between calls, so a test
  // that needs a cookie must pass it back itself.
  http::Response call(const std::string& method, const std::string& target, const std::string& host = "",
                      std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host.empty() ? cfg.AppDomain : host;
    req.remoteAddr = remote;
    req.tls = true;
    // Added, not set, so a header name given twice is sent twice.
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    // As browsers send it: production refuses bare page requests without one.
    if (req.headers.Get("Accept-Language").empty()) req.headers.Add("Accept-Language", "en-NZ");
    req.body = std::move(body);
    http::Response res;
    site(req, res);
    return res;
  }
};

// The CSRF cookie and its echo, for posts whose subject is what the route answers.
const std::vector<std::pair<std::string, std::string>> kWithToken = {{"Cookie", "tb_csrf=" + std::string(64, 'c')},
                                                                     {"X-CSRF-Token", std::string(64, 'c')}};

// Sent back by the CSRF check (whatever the route behind it would have answered).
bool csrfRefused(const http::Response& r) {
  // The status alone would not do, since handlers also redirect with 303 after a post; the message
  // key in the location marks the refusal.
  return r.status == 303 && r.headers.Get("Location").find("flashErr=auth.session_expired") != std::string::npos;
}

// Returns the whole Set-Cookie line with its attributes, or an empty string when the cookie was
// not set. Matching the name together with "=" at the start keeps a longer name with the same
// beginning from being taken.
std::string cookie(const http::Response& r, const std::string& name) {
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v;
  return {};
}

}  // namespace

TEST(Dispatch, HostPicksTheRouter) {
  RouterSite s(true);
  // The landlord router alone serves its robots file and /sw.js.
  struct Case {
    const char* host;
    bool landlord;
  };
  // The hosts mark the edges of the match. A port after the name does not hinder it, but
  // "LISTINGS" in capitals is not taken for the listings host and falls through to the landlord
  // router, as do subdomains without a router of their own.
  for (auto c : {Case{"tallowbrook", true}, Case{"LISTINGS.tallowbrook", true}, Case{"directory.tallowbrook", true},
                 Case{"www.tallowbrook", true}, Case{"listings.tallowbrook", false}, Case{"pm.tallowbrook:8443", false},
                 Case{"apply.tallowbrook", false}, Case{"apply-au.tallowbrook:443", false}}) {
    // The first line of the robots file tells the routers apart: the landlord's begins with the
    // GPTBot rule, and the others must not answer with it, whatever they do serve.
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
  // Every host checks the CSRF token (the listings board issues the one its listing pages' viewing
  // form carries to the manager's host); no host sets the cookie on an answer that is not a page.
  for (auto host : {"tallowbrook", "pm.tallowbrook", "apply.tallowbrook", "listings.tallowbrook"})
    EXPECT_TRUE(csrfRefused(s.call("POST", "/app/x", host))) << host;
  for (auto host : {"tallowbrook", "pm.tallowbrook", "apply.tallowbrook", "listings.tallowbrook"})
    EXPECT_EQ(cookie(s.call("GET", "/healthz", host), "tb_csrf"), "") << host;
}

// Runs the same requests against all four routers, because each one registers the shared routes
// for itself; a router that left them out would fail here under its host's name.
TEST(Dispatch, SharedRoutesOnEveryHost) {
  RouterSite s(true);
  for (auto host : {"tallowbrook", "apply.tallowbrook", "pm.tallowbrook", "listings.tallowbrook"}) {
    for (auto path :
         {"/.well-known/traffic-advice", "/.well-known/apple-app-site-association", "/apple-app-site-association"}) {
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
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison begins
    // at index 1.
    EXPECT_EQ(logo.Body().substr(1, 3), "PNG");

    auto ico = s.call("GET", "/favicon.ico", host);
    EXPECT_EQ(ico.headers.Get("Content-Type"), "image/x-icon");
    EXPECT_EQ(ico.headers.Get("Cache-Control"), "public, max-age=604800");
    // The expected bytes contain zeros, so the view is given its length of 4; without it the text
    // would end at the first zero and compare as empty.
    EXPECT_EQ(ico.Body().substr(0, 4), std::string_view("\0\0\1\0", 4));
    // The icon is bound to GET alone, so HEAD is refused with 405 and the Allow header names the
    // one method there is.
    auto head = s.call("HEAD", "/favicon.ico", host);
    EXPECT_EQ(head.status, 405);
    EXPECT_EQ(head.headers.Values("Allow"), std::vector<std::string>{"GET"});
    for (auto path : {"/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"}) {
      auto touch = s.call("GET", path, host);
      EXPECT_EQ(touch.headers.Get("Content-Type"), "image/png") << path;
      EXPECT_EQ(touch.headers.Get("Cache-Control"), "public, max-age=604800");
    }

    // The old "lang=en" has to drop out of the address taken from the Referer. Left in place, it
    // would choose English again as soon as the browser followed the redirect.
    auto lang = s.call("GET", "/set-language/mi", host, {{"Referer", "https://tallowbrook/app/?lang=en"}});
    EXPECT_EQ(lang.status, 303) << host;
    EXPECT_EQ(lang.headers.Get("Location"), "https://tallowbrook/app/");

    // The chain's headers.
    auto any = s.call("GET", "/no/such/page", host);
    // An unknown path still runs through the whole chain, which makes it a good probe for headers
    // that no handler sets. The transport security age of 63072000 seconds is 730 days.
    EXPECT_EQ(any.status, 404);
    EXPECT_EQ(any.headers.Get("X-Frame-Options"), "DENY") << host;
    EXPECT_EQ(any.headers.Get("Strict-Transport-Security"), "max-age=63072000; includeSubDomains");
    EXPECT_EQ(any.headers.Get("Vary"), "Cookie");
  }
}

TEST(Landlord, SelfHostedInlineAnswers) {
  RouterSite s(true);
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  // Query strings must come through as they were sent: "next=%2Fapp%2F" keeps its escapes.
  // "/app/auth/login" without a query is expected to give "/login?", with the bare question mark.
  for (auto c : {Case{"/", 302, "/app/"}, Case{"/nz", 302, "/app/"}, Case{"/nz/", 302, "/app/"},
                 Case{"/nz/login", 302, "/login"}, Case{"/nz/register", 302, "/login"}, Case{"/au", 302, "/au/"},
                 Case{"/au?x=1", 302, "/au/?x=1"}, Case{"/app/auth/login", 303, "/login?"},
                 Case{"/app/auth/register?next=%2Fapp%2F", 303, "/register?next=%2Fapp%2F"}}) {
    auto r = s.call("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.headers.Get("Location"), c.location) << c.target;
  }
  // The property-manager directory is the cloud's: none of its routes here, on any host.
  for (auto path : {"/find-a-pm", "/property-managers", "/property-managers/auckland", "/property-managers/search?q=a",
                    "/property-managers/for-managers", "/find-a-pm/harbour"})
    EXPECT_EQ(s.call("GET", path).status, 404) << path;
  // The post carries a matching CSRF pair; without it the check would answer 303 and the missing
  // route would never show.
  EXPECT_EQ(s.call("POST", "/pm-contact", "", kWithToken).status, 404);
  EXPECT_EQ(s.call("GET", "/", "directory.tallowbrook").status, 404);
  // The Australian redirect still works under this host, so the 404 above comes from the landlord
  // router having no page there and not from the host being refused.
  EXPECT_EQ(s.call("GET", "/au", "directory.tallowbrook").headers.Get("Location"), "/au/");

  auto sw = s.call("GET", "/sw.js");
  EXPECT_EQ(sw.status, 200);
  EXPECT_EQ(sw.headers.Get("Content-Type"), "application/javascript");
  EXPECT_EQ(sw.headers.Get("Cache-Control"), "no-cache");
  // The file is a template: the placeholder has to be gone and the build's version must stand in
  // its place.
  EXPECT_EQ(sw.body.find("{{VERSION}}"), std::string::npos);
  EXPECT_NE(sw.body.find("const VERSION = '" + std::string(buildinfo::kVersion) + "';"), std::string::npos);
}

TEST(Landlord, CloudInlineAnswers) {
  RouterSite s(false, false);
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  // The escape in "utm=a%20b" must reach the new address unchanged, neither decoded nor escaped a
  // second time.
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
  EXPECT_EQ(cookie(lang, "tb_lang"),
            "tb_lang=zh-cn; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax");
}

TEST(Landlord, FirstRunSendsEveryGetToSetupUntilAnOwnerExists) {
  RouterSite s(true, false);
  // The list mixes an application page, a static file, the root and the robots file, to show that
  // the redirect stands in front of the routes and does not belong to single pages.
  for (auto target : {"/app/", "/static/logo.png", "/", "/robots.txt"}) {
    auto r = s.call("GET", target);
    EXPECT_EQ(r.status, 302) << target;
    EXPECT_EQ(r.headers.Get("Location"), "/setup");
  }
  // The setup page itself must be let through, or the browser would be redirected to it for ever.
  EXPECT_NE(s.call("GET", "/setup").status, 302);
  EXPECT_EQ(s.call("GET", "/healthz").headers.Get("Content-Type"), "application/json")
      << "health answers during the first run";
  auto post = s.call("POST", "/contact");  // refused by the CSRF check, not redirected to /setup
  EXPECT_EQ(post.headers.Get("Location"), "/contact?flashErr=auth.session_expired");
  // Other hosts have no first-run redirect.
  EXPECT_EQ(s.call("GET", "/static/logo.png", "pm.tallowbrook").status, 200);

  // The site is not built again. The next request must notice the new owner, so the router may not
  // hold on to an earlier finding that there is none.
  s.db.AddOwner("first@example.com");
  EXPECT_EQ(s.call("GET", "/").headers.Get("Location"), "/app/");
}

TEST(Landlord, ChainRefusesForgedPostsAndOversizedBodies) {
  RouterSite s(true);
  auto r = s.call("POST", "/app/properties/123/edit");
  EXPECT_EQ(r.status, 303);
  // The refusal leads back to a page that can be shown with GET, here the property itself, and not
  // to the address that was posted to.
  EXPECT_EQ(r.headers.Get("Location"), "/app/properties/123?flashErr=auth.session_expired");
  EXPECT_EQ(cookie(r, "tb_csrf"), "") << "a redirect sets no CSRF cookie";
  // The cookie line begins with "tb_csrf=", which is 8 characters long, and the 64 hex digits of
  // the token follow.
  std::string tok = cookie(s.call("GET", "/login"), "tb_csrf").substr(8, 64);
  ASSERT_TRUE(RE2::FullMatch(tok, "[0-9a-f]{64}"));

  std::vector<std::pair<std::string, std::string>> form = {{"Cookie", "tb_csrf=" + tok},
                                                           {"Content-Type", "application/x-www-form-urlencoded"},
                                                           {"X-CSRF-Token", tok}};
  // An empty field counts as not sent, so the right header decides. The next line shows the other
  // half of the rule: a filled but wrong field is refused even though the header is right.
  EXPECT_FALSE(csrfRefused(s.call("POST", "/app/properties/123/edit", "", form, "_csrf=")))
      << "empty field, right header";
  EXPECT_TRUE(csrfRefused(s.call("POST", "/app/properties/123/edit", "", form, "_csrf=" + std::string(64, '0'))));
  EXPECT_TRUE(csrfRefused(s.call("POST", "/reset-password")));
  EXPECT_TRUE(csrfRefused(s.call("POST", "/reset-password/tok"))) << "every path's posts are checked";

  // 10 << 20 is 10,485,760 bytes, the largest body that passes. One byte more gives 413, so the
  // limit itself is still allowed.
  std::string big(10 << 20, 'a');
  EXPECT_NE(s.call("POST", "/app/x", "", form, big).status, 413);
  big.push_back('a');
  EXPECT_EQ(s.call("POST", "/app/x", "", form, big).status, 413);
}

TEST(BuildRouter, SigningKeyLoadsOrIsLoggedOnce) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("tb-router-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string captured;
  // From here log lines are collected in this string. The capture must be taken off again before
  // the string goes out of scope, as the end of the test does.
  logging::SetCapture(&captured);
  {
    runtime::Config cfg;
    cfg.AppEnv = "self-hosted";
    cfg.SigningKeyPath = (dir / "signing.key").string();
    handler::Handler h;
    h.Cfg = &cfg;
    // The handler has no database here, so this also shows that the routers can be built without
    // one. The key file does not exist yet; the self-hosted edition makes it.
    server::buildRouter(cfg, h);
    ASSERT_TRUE(h.Signer);
    EXPECT_NE(captured.find("signing: loaded key"), std::string::npos);
  }
  // Emptied so that the second half sees only its own lines.
  captured.clear();
  {
    runtime::Config cfg;
    cfg.AppEnv = "self-hosted";
    cfg.SigningKeyPath = dir.string();  // a folder: unreadable as a key
    handler::Handler h;
    h.Cfg = &cfg;
    auto site = server::buildRouter(cfg, h);
    EXPECT_FALSE(h.Signer);
    // Finds the first message and then searches on from the next character; finding none there
    // proves that the failure was logged once.
    size_t at = captured.find("signing: failed to load key");
    EXPECT_NE(at, std::string::npos) << captured;
    EXPECT_EQ(captured.find("signing: failed to load key", at + 1), std::string::npos);
    http::Request req;
    http::SetTarget(req, "/.well-known/traffic-advice");
    req.method = "GET";
    req.host = "tallowbrook";
    http::Response res;
    // A failed key must not stop the site: the routers are built all the same and a fixed route
    // answers.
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
  // The rows with "au", "QLD" and an empty setting end at New Zealand, as if nothing were set. The
  // last row sets New Zealand but asks for an /au path, and there the path wins.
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
    // The middleware is called directly, with a next step that notes the country it left in the
    // context. If the middleware did not go on to next, got would stay empty and the comparison
    // would fail.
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
    RouterSite s(selfHosted);
    auto txt = s.call("GET", "/self-hosted/releases/latest.txt");
    // Both files are answered from the running build and need no releases folder, which is why the
    // binary's name below gives 404 while these give 200.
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
    // A case with an empty agent sends no header at all, which is how a client without a
    // User-Agent looks.
    if (!c.agent.empty()) req.headers.Set("User-Agent", c.agent);
    EXPECT_EQ(server::RunsOnNetworkThread(req), c.inline_) << c.method << " " << c.path << " " << c.agent;
  }
}

// The sign-in posts, whose handlers hash a password, run on the server's own lane; nothing else.
TEST(OwnLane, EverySignInPostAndNothingElse) {
  // The false rows are near misses: the right path with GET, the second step of the console's
  // sign-in, and a longer path that only contains a sign-in path.
  struct Case {
    std::string method, path;
    bool lane;
  } cases[] = {
      {"POST", "/app/auth/login", true},      {"POST", "/auth/login", true},     {"POST", "/apply/auth/login", true},
      {"POST", "/overlord/login", true},      {"GET", "/app/auth/login", false}, {"GET", "/login", false},
      {"POST", "/overlord/login/2fa", false}, {"POST", "/app/tenants", false},   {"POST", "/app/auth/login/x", false},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    http::SetTarget(req, c.path);
    EXPECT_EQ(server::ChecksAPassword(req), c.lane) << c.method << " " << c.path;
  }
}

TEST(Landlord, XeroPageOnThePublicCloudSite) {
  RouterSite cloud(false, false);
  for (const char* path : {"/integrations/xero", "/nz/integrations/xero", "/au/integrations/xero"}) {
    auto r = cloud.call("GET", path);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find(">TallowBrook talks to Xero</h1>"), std::string::npos) << path;
    // The flag drives two comparisons in opposite directions, so each page must hold its own
    // country's tax wording and must not hold the other's.
    const bool au = std::string_view(path).starts_with("/au/");
    EXPECT_EQ(r.body.find("your ATO rental schedule.") != std::string::npos, au) << path;
    EXPECT_EQ(r.body.find("how the IRD treats it.") != std::string::npos, !au) << path;
    // The accountants' box holds the demo request form.
    EXPECT_NE(r.body.find("action=\"/demo/request\""), std::string::npos) << path;
    EXPECT_NE(r.body.find("name=\"source\" value=\"xero_accountant\""), std::string::npos) << path;
    EXPECT_NE(r.body.find("name=\"_tok\""), std::string::npos) << path;
    EXPECT_NE(r.body.find("<a href=\"/register\""), std::string::npos) << path;
  }
  // The self-hosted edition offers no Xero link, so no page about one.
  RouterSite sh(true);
  EXPECT_EQ(sh.call("GET", "/integrations/xero").status, 404);
  // Nor a demo: neither the request form's post nor the link (its page and its button), a post
  // passing the CSRF check.
  const std::string tok = cookie(sh.call("GET", "/login"), "tb_csrf").substr(8, 64);
  const std::vector<std::pair<std::string, std::string>> form = {{"Cookie", "tb_csrf=" + tok},
                                                                 {"Content-Type", "application/x-www-form-urlencoded"},
                                                                 {"X-CSRF-Token", tok}};
  EXPECT_EQ(sh.call("GET", "/demo/start/x").status, 404);
  EXPECT_EQ(sh.call("POST", "/demo/start/x", "", form, "_csrf=" + tok).status, 404);
  EXPECT_EQ(sh.call("POST", "/demo/request", "", form, "_csrf=" + tok + "&email=a%40example.nz").status, 404);
}

namespace {

// Counts matches that do not overlap by moving on past the whole match: "aa" occurs once in "aaa".
// The needle must not be empty, because the search would then never move forward.
size_t count(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// The page's own column, without the shell's navigation and footer.
std::string mainOf(const std::string& body) {
  // The result starts with the opening tag and stops before the closing one. It is empty when
  // either is missing, so two broken pages would compare equal; a caller that compares two pages
  // has to check for an empty result as well.
  size_t from = body.find("<main"), to = body.find("</main>");
  return from == std::string::npos || to == std::string::npos ? std::string() : body.substr(from, to - from);
}

}  // namespace

TEST(Landlord, PropertyManagerDirectoryAndSiteOnTheCloud) {
  RouterSite cloud(false, false, "", "test");
  html::Settings page;
  page.AppDomain = page.PublicSiteDomain = "tallowbrook.nz";
  // These settings belong to the process and are read when a page is rendered, so setting them
  // after the site was built is early enough.
  html::SetSettings(page);
  const std::string title =
      "<title>NZ Property Managers Directory - Find a Property Manager in New Zealand - TallowBrook</title>";
  auto index = cloud.call("GET", "/property-managers");
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(index.body.find(title), std::string::npos);
  // The directory host's root is the same page.
  auto dir = cloud.call("GET", "/", "directory.tallowbrook.nz");
  EXPECT_EQ(dir.status, 200);
  EXPECT_NE(dir.body.find(title), std::string::npos);
  EXPECT_EQ(cloud.call("GET", "/find-a-pm").headers.Get("Location"), "/property-managers");
  // A search for a single space counts as no search and leads to the index.
  EXPECT_EQ(cloud.call("GET", "/property-managers/search?q=%20").headers.Get("Location"), "/property-managers");
  EXPECT_EQ(cloud.call("GET", "/property-managers/for-managers").status, 200);

  // The property-manager site: the home page under three paths, canonical on the main domain.
  for (const char* path : {"/", "/nz/", "/au/"}) {
    // All three paths serve the page under the manager host, yet the canonical link must name the
    // main domain with the same path, so that search engines count them as pages of one site.
    auto r = cloud.call("GET", path, "pm.tallowbrook.nz");
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find(">Property management software built for the New Zealand market</h1>"), std::string::npos);
    EXPECT_NE(r.body.find("<link rel=\"canonical\" href=\"https://tallowbrook.nz" + std::string(path) + "\">"),
              std::string::npos)
        << path;
    EXPECT_EQ(count(r.body, "<!-- Hero -->"), 1u);
    EXPECT_EQ(count(r.body, "&#10003;</span> <span"), 12u);
    EXPECT_NE(r.body.find("All rights reserved"), std::string::npos);
  }
  auto sitemap = cloud.call("GET", "/sitemap.xml", "pm.tallowbrook.nz");
  EXPECT_EQ(sitemap.headers.Get("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(sitemap.headers.Get("Cache-Control"), "public, max-age=86400");
  // Compared as a whole, so a change in order, spacing or priority shows up here.
  EXPECT_EQ(
      sitemap.Body(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
      "  <url><loc>https://pm.tallowbrook.nz/</loc><changefreq>weekly</changefreq><priority>1.0</priority></url>\n"
      "  <url><loc>https://pm.tallowbrook.nz/register</loc><changefreq>monthly</changefreq><priority>0.8</priority></url>\n"
      "  <url><loc>https://pm.tallowbrook.nz/login</loc><changefreq>monthly</changefreq><priority>0.5</priority></url>\n"
      "</urlset>\n");
  auto robots = cloud.call("GET", "/robots.txt", "pm.tallowbrook.nz");
  EXPECT_EQ(robots.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(robots.headers.Get("Cache-Control"), "");
  EXPECT_EQ(robots.Body(), "User-agent: *\nAllow: /\nSitemap: https://pm.tallowbrook.nz/sitemap.xml\n");
  // Called with another domain to show that the address in the file is put together from the
  // argument and is not fixed text.
  EXPECT_EQ(handler::pmRobotsTxt("example.test"),
            "User-agent: *\nAllow: /\nSitemap: https://pm.example.test/sitemap.xml\n");
  // The home page has /nz and /au forms on this host; the sitemap has none.
  EXPECT_EQ(cloud.call("GET", "/nz/sitemap.xml", "pm.tallowbrook.nz").status, 404);

  // The enquiry posts (about a firm of the table, to a listed manager) are behind the contact
  // limiter: past its allowance from one address, 429.
  for (const char* path : {"/pm-contact", "/find-a-pm/harbour/contact"}) {
    // Both paths draw on the same allowance, so it is emptied before each. Without this the second
    // path would find it already spent by the first and would not reach ten answers.
    middleware::ResetRateLimiters();
    int refused = 0, answered = 0;
    for (int i = 0; i < 12; ++i) {
      auto r = cloud.call("POST", path, "",
                          {kWithToken[0], kWithToken[1], {"Content-Type", "application/x-www-form-urlencoded"}},
                          "pm_name=x&name=x");
      (r.status == 429 ? refused : answered) += 1;
    }
    // The allowance is 10 requests, so of 12 posts the last two get 429. What the handler makes of
    // the first ten does not matter here, as long as it is not a 429.
    EXPECT_EQ(answered, 10) << path;
    EXPECT_EQ(refused, 2) << path;
  }
  middleware::ResetRateLimiters();
}

TEST(Legal, DocumentsFollowTheJurisdictionInBothEditions) {
  RouterSite cloud(false, false, "", "test");
  html::Settings page;
  page.AppDomain = page.PublicSiteDomain = "tallowbrook.nz";
  html::SetSettings(page);
  struct Case {
    const char* target;
    const char* host;
    const char* h1;
    size_t sections;
  };
  for (auto c : {Case{"/nz/terms", "au.tallowbrook.nz", "Terms and Conditions (Australia)", 6},
                 Case{"/au/terms", "tallowbrook.nz", "Terms and Conditions (Australia)", 6},
                 Case{"/terms?country=au", "127.0.0.1", "Terms and Conditions", 10},
                 Case{"/terms?country=AU", "127.0.0.1", "Terms and Conditions (Australia)", 6},
                 Case{"/terms?country=AU", "www.tallowbrook.nz", "Terms and Conditions", 10},
                 Case{"/privacy", "tallowbrook.nz", "Privacy Policy", 14},
                 Case{"/au/privacy", "tallowbrook.nz", "Privacy Policy (Australia)", 11}}) {
    auto r = cloud.call("GET", c.target, c.host);
    ASSERT_EQ(r.status, 200) << c.target;
    // The heading is matched from the ">" before it to its closing tag, so "Terms and Conditions"
    // is not found in the Australian heading, which goes on after those words.
    EXPECT_NE(r.body.find(std::string(">") + c.h1 + "</h1>"), std::string::npos) << c.target;
    EXPECT_EQ(count(r.body, "<section>"), c.sections) << c.target;
    EXPECT_NE(r.body.find("Last updated: "), std::string::npos) << c.target;
  }
  // The New Zealand terms close with a back link that works under the CSP; the title stays English.
  auto nz = cloud.call("GET", "/terms?country=au&lang=mi", "127.0.0.1");
  EXPECT_NE(nz.body.find("<title>Terms and Conditions - TallowBrook</title>"), std::string::npos);
  EXPECT_NE(nz.body.find("<a href=\"/\" data-action=\"history-back\""), std::string::npos);
  EXPECT_EQ(nz.body.find("javascript:"), std::string::npos);
  // Without operator settings the documents still read as sentences.
  EXPECT_NE(nz.body.find("TallowBrook is provided by a company registered in New Zealand."), std::string::npos);

  auto privacy = cloud.call("GET", "/privacy", "tallowbrook.nz");
  // Cuts the page at the heading and then at the end of the next table, so that rows of other
  // tables are not counted. The 13 rows answer to the 13 information privacy principles of New
  // Zealand's Privacy Act.
  const std::string ipp = privacy.body.substr(privacy.body.find("Information Privacy Principles</h2>"));
  EXPECT_EQ(count(ipp.substr(0, ipp.find("</table>")), "<tr class=\"border-t"), 13u);
  // Mailboxes are placeholders on the site's own domain; the texts say what the code does.
  EXPECT_NE(privacy.body.find("data-u=\"privacy\" data-d=\"tallowbrook.nz\""), std::string::npos);
  // The mailbox is held as two separate attributes; the joined form must not appear anywhere in
  // the page's source.
  EXPECT_EQ(privacy.body.find("privacy@"), std::string::npos);
  EXPECT_NE(privacy.body.find("in-application activity records after 180 days"), std::string::npos);
  EXPECT_NE(privacy.body.find("/app/bank"), std::string::npos);

  // Each country's page must show its own number and leave out the other's, so both are looked for
  // on both pages.
  auto complaintsAU = cloud.call("GET", "/au/complaints", "tallowbrook.nz");
  EXPECT_NE(complaintsAU.body.find("1300 363 992"), std::string::npos);
  EXPECT_EQ(complaintsAU.body.find("0800 803 909"), std::string::npos);
  auto complaintsNZ = cloud.call("GET", "/complaints", "127.0.0.1");
  EXPECT_EQ(complaintsNZ.body.find("1300 363 992"), std::string::npos);
  EXPECT_NE(complaintsNZ.body.find("0800 803 909"), std::string::npos);

  auto security = cloud.call("GET", "/security");
  // Five folding entries, and none of them open when the page arrives.
  EXPECT_EQ(count(security.body, "<details "), 5u);
  EXPECT_EQ(security.body.find("<details open"), std::string::npos);
  EXPECT_NE(security.body.find("data-u=\"security\""), std::string::npos);
  EXPECT_NE(security.body.find("data-u=\"help\""), std::string::npos);
  EXPECT_EQ(security.body.find("security@"), std::string::npos);
  EXPECT_EQ(security.body.find("help@"), std::string::npos);
  EXPECT_NE(security.body.find("at least 10 characters"), std::string::npos);
  EXPECT_NE(security.body.find("<h3 class=\"mt-2 font-semibold text-gray-900\">hourly backups</h3>"),
            std::string::npos);

  // Only the main column is compared, because the navigation and footer around it may differ
  // between the countries. The next line guards the result: two missing columns would be equal
  // too.
  EXPECT_EQ(mainOf(cloud.call("GET", "/nz/cdr-policy").body), mainOf(cloud.call("GET", "/au/cdr-policy").body));
  EXPECT_FALSE(mainOf(cloud.call("GET", "/cdr-policy").body).empty());
  auto ethics = cloud.call("GET", "/au/ethics?lang=mi");
  EXPECT_EQ(ethics.status, 200);

  // The self-hosted edition publishes the same documents.
  RouterSite sh(true);
  EXPECT_EQ(sh.call("GET", "/terms").status, 200);
  EXPECT_EQ(sh.call("GET", "/nz/privacy").status, 200);

  // The operator's settings name who runs the service, escaped.
  html::SetOperatorIdentity({"Brook & Tallow Limited", "9429000000000", "PO Box 1, Wellington 6140"});
  // The ampersand in the name has to come out as "&amp;", which shows that the operator's values
  // are escaped on their way into the page.
  auto named = cloud.call("GET", "/terms", "tallowbrook.nz");
  EXPECT_NE(named.body.find("TallowBrook is provided by Brook &amp; Tallow Limited, a company registered in New "
                            "Zealand. New Zealand Business Number (NZBN): 9429000000000"),
            std::string::npos);
  EXPECT_NE(named.body.find("Postal address: PO Box 1, Wellington 6140"), std::string::npos);
  // The identity and the settings outlast this test, so both go back to empty; the check for the
  // unnamed operator above would fail if an earlier test had left a name behind.
  html::SetOperatorIdentity({});
  html::SetSettings({});
}

namespace {

// The check compares the cookie with the value the form sends back, so an invented value serves as
// long as both sides carry the same one.
const std::string kRouterCSRF(64, 'a');

// A solved anti-spam token of the site's secret.
std::pair<std::string, std::string> solvedToken(const RouterSite& s) {
  // The challenge is made with the key the configuration holds now, so a test must set SecretKey
  // before it asks for a token. The loop tries 0, 1, 2 and so on and returns the first number the
  // check accepts as proof.
  std::string tok = antispam::Challenge(s.cfg.SecretKey);
  for (long n = 0;; ++n)
    if (antispam::verifyPoW(tok, std::to_string(n))) return {tok, std::to_string(n)};
}

// A form post as the page's browser sends it: the CSRF pair and, unless given, a fresh solved token.
http::Response postForm(RouterSite& s, const std::string& path, std::vector<std::pair<std::string, std::string>> fields,
                        bool withToken = true, bool withCSRF = true) {
  // The fields go in first, in the order given, and the tokens after them. The CSRF cookie is sent
  // in all cases; withCSRF takes away just the form's copy. With withToken off the caller brings a
  // token of its own, which is how a used one is sent again.
  http::Values v;
  for (auto& [k, val] : fields) v.Add(k, val);
  if (withToken) {
    auto [tok, pow] = solvedToken(s);
    v.Add("_tok", tok);
    v.Add("_pow", pow);
  }
  if (withCSRF) v.Add("_csrf", kRouterCSRF);
  return s.call("POST", path, "",
                {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "tb_csrf=" + kRouterCSRF}},
                v.Encode());
}

std::string mailText(const std::string& data) {
  // The body starts after the first empty line. Base64 in mail is broken into lines, so the breaks
  // are taken out before decoding. Text that does not decode becomes a marker, which then shows in
  // the failed comparison.
  size_t at = data.find("\r\n\r\n");
  std::string b64;
  for (char c : data.substr(at + 4))
    if (c != '\r' && c != '\n') b64 += c;
  return runtime::base64Decode(b64).value_or("<not base64>");
}

}  // namespace

TEST(PublicForms, ContactStoresMailsAndRefusesQuietly) {
  mailtest::SMTPServer smtp;
  // The site runs as "prod" here, so buildRouter does not lower the minimum age. Without this line
  // a form posted at once would count as filled in too fast.
  antispam::SetMinAge(std::chrono::milliseconds(0));
  middleware::ResetRateLimiters();
  RouterSite s(false, false);
  // Changed after the site was built. This works because the contact handler reads these values
  // through the handler's configuration when a request comes in.
  s.cfg.SecretKey = "contact-test-secret-0123456789abcdef";
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "noreply@tallowbrook.nz";
  s.cfg.SupportEmail = "ops@example.test";
  auto rows = [&] {
    // Starts at -1, so a query that fails cannot pass for an empty table.
    long long n = -1;
    s.db.db().QueryRowNoRLS("SELECT COUNT(*) FROM public_contact_messages").Scan(n);
    return n;
  };

  // In a query "+" stands for a space, and the decoded text must be waiting in the subject field.
  auto form = s.call("GET", "/contact?subject=PM+listing+claim+help");
  ASSERT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("name=\"subject\" type=\"text\" value=\"PM listing claim help\""), std::string::npos);
  EXPECT_NE(form.body.find("<title>Get in touch - TallowBrook</title>"), std::string::npos);

  s.remote = "203.0.113.7:41000";
  auto sent =
      postForm(s, "/contact",
               {{"name", "Ann"}, {"email", "ann@example.com"}, {"subject", "Hello\r\nWorld"}, {"message", "L1\nL2"}});
  ASSERT_EQ(sent.status, 200);
  EXPECT_NE(sent.body.find("Message sent!"), std::string::npos);
  std::string name, subject, ip, referrer;
  s.db.db()
      .QueryRowNoRLS("SELECT name, subject, ip_addr, referrer FROM public_contact_messages")
      .Scan(name, subject, ip, referrer);
  EXPECT_EQ(name, "Ann");
  // The row keeps the subject as it was typed, line break included.
  EXPECT_EQ(subject, "Hello\r\nWorld");
  // The address is stored without the port of the connection.
  EXPECT_EQ(ip, "203.0.113.7");
  EXPECT_EQ(referrer, "");
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"ops@example.test"});
  // The line break is removed in the mail's header, since it would end the Subject line there and
  // let the rest be read as a header of its own. The text of the mail may keep it.
  EXPECT_NE(mails[0].Data.find("Subject: [TallowBrook Public Contact] HelloWorld\r\n"), std::string::npos);
  EXPECT_EQ(
      mailText(mails[0].Data),
      "Kia ora TallowBrook Support,\n\nPublic contact from Ann <ann@example.com>\n\nSubject: Hello\r\nWorld\n\n---\nL1\nL2\n---\n\nIP: "
      "203.0.113.7\nReferrer: ");

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* shows;
  };
  // The euro sign takes 3 bytes in UTF-8, so 1001 of them make 3003 bytes. That is over the limit
  // of 3000 bytes although it is far fewer characters.
  const std::string euros = [] {
    std::string e;
    for (int i = 0; i < 1001; ++i) e += "€";
    return e;
  }();
  for (const auto& c :
       std::vector<Case>{{"too long",
                          {{"name", "Ann"}, {"email", "a@b.nz"}, {"subject", "S"}, {"message", euros}},
                          "One or more fields exceed the maximum length."},
                         {"blank name",
                          {{"name", " \u00a0 "}, {"email", "a@b.nz"}, {"subject", "S"}, {"message", "M"}},
                          "All fields are required."},
                         {"unreadable",
                          {{"name", "Ann"}, {"email", "a@b.nz"}, {"subject", "S"}, {"message", "Bad\xFF\xFE"}},
                          "Message: holds characters that could not be read. Please type it again."},
                         {"no address",
                          {{"name", "Ann"}, {"email", "not-an-email"}, {"subject", "S"}, {"message", "M"}},
                          "E-mail: enter an e-mail address such as name@example.com."}}) {
    // None of these posts may store a row; the count of two further down covers all four.
    auto r = postForm(s, "/contact", c.fields);
    EXPECT_NE(r.body.find(c.shows), std::string::npos) << c.what;
    EXPECT_NE(r.body.find("name=\"_tok\""), std::string::npos) << c.what;  // a new token for the next try
  }
  // The first 30 bytes are ten whole euro signs, so the piece looked for does not end in the
  // middle of a character.
  EXPECT_NE(postForm(s, "/au/contact", {{"name", "Ann"}, {"email", "a@b.nz"}, {"subject", "S"}, {"message", euros}})
                .body.find(euros.substr(0, 30)),
            std::string::npos);  // the values stay in the form
  // Exactly 3,000 bytes is accepted.
  EXPECT_NE(postForm(s, "/nz/contact",
                     {{"name", "Ann"}, {"email", "a@b.nz"}, {"subject", "S"}, {"message", euros.substr(0, 3000)}})
                .body.find("Message sent!"),
            std::string::npos);
  // One row is the first message and the other the one of exactly 3000 bytes. The refused posts in
  // between left none.
  EXPECT_EQ(rows(), 2);
  // A filled honeypot, a replayed token: "sent", and nothing stored.
  EXPECT_NE(postForm(s, "/contact",
                     {{"hp", "x"}, {"name", "B"}, {"email", "b@b.nz"}, {"subject", "S"}, {"message", "M"}})
                .body.find("Message sent!"),
            std::string::npos);
  // Eight posts from this address have been counted so far. The ones that follow would run past
  // ten and get a 429 in place of the answers this part is about.
  middleware::ResetRateLimiters();
  auto [tok, pow] = solvedToken(s);
  const std::vector<std::pair<std::string, std::string>> once = {{"name", "C"},    {"email", "c@c.nz"},
                                                                 {"subject", "S"}, {"message", "M"},
                                                                 {"_tok", tok},    {"_pow", pow}};
  // The first use of the token stores a row. The second gets the same page but adds nothing, which
  // takes the count from two to three and no further.
  postForm(s, "/contact", once, false);
  EXPECT_NE(postForm(s, "/contact", once, false).body.find("Message sent!"), std::string::npos);
  EXPECT_EQ(rows(), 3);
  // Without the CSRF token, on every path: sent back with the session-expired message.
  for (const char* path : {"/contact", "/nz/contact", "/au/contact"}) {
    // The anti-spam token is valid and only the form's CSRF value is missing, so the refusal can
    // have no other cause.
    auto r = postForm(s, path, {{"name", "D"}, {"email", "d@d.nz"}, {"subject", "S"}, {"message", "M"}}, true, false);
    EXPECT_TRUE(csrfRefused(r)) << path;
  }
  auto expired = s.call("GET", "/contact?flashErr=auth.session_expired");
  EXPECT_NE(expired.body.find("role=\"alert\""), std::string::npos);
  EXPECT_NE(expired.body.find("Session expired. Please try again."), std::string::npos);
  EXPECT_EQ(rows(), 3);

  // One limiter for the three paths: the eleventh request of an hour is refused.
  middleware::ResetRateLimiters();
  // A new address with a full allowance. The ten requests alternate between the /nz and /au paths
  // and the eleventh asks for the bare one, so three separate limiters would not have refused it.
  s.remote = "198.51.100.20:5000";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.call("GET", i % 2 ? "/nz/contact" : "/au/contact").status, 200) << i;
  auto limited = s.call("GET", "/contact");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headers.Get("Retry-After"), "60");
  middleware::ResetRateLimiters();

  // A mail server that cannot be reached: the message is kept for the console and shown as sent.
  s.cfg.SMTPPort = "1";
  // Nothing is expected to listen on port 1, so the delivery fails after the row is written. The
  // visitor sees success because the message itself is not lost.
  EXPECT_NE(postForm(s, "/contact", {{"name", "F"}, {"email", "f@f.nz"}, {"subject", "S"}, {"message", "M"}})
                .body.find("Message sent!"),
            std::string::npos);
  EXPECT_EQ(rows(), 4);
  s.cfg.SMTPPort = smtp.port();

  // A store that fails says so and mails nothing.
  s.db.db().ExecNoRLS("DROP TABLE public_contact_messages");
  // With the table gone the insert fails. The mail is sent only after a row is stored, so this
  // visitor gets the error and no mail leaves.
  EXPECT_NE(postForm(s, "/contact", {{"name", "E"}, {"email", "e@e.nz"}, {"subject", "S"}, {"message", "M"}})
                .body.find("Failed to save your message. Please try again."),
            std::string::npos);
  // Three mails for the four rows: the first message, the one of 3000 bytes and the first use of
  // the replayed token. The fourth row was written while the mail server was out of reach.
  EXPECT_EQ(smtp.deliveries().size(), 3u);
  // Puts back a two-second minimum, since the value stays in force for the tests that run after
  // this one.
  antispam::SetMinAge(std::chrono::seconds(2));
}

TEST(PublicForms, WaitlistUpsertsAndTheSelfHostedEditionHasNeither) {
  antispam::SetMinAge(std::chrono::milliseconds(0));
  middleware::ResetRateLimiters();
  RouterSite s(false, false);
  s.cfg.SecretKey = "waitlist-test-secret-0123456789abcdef";
  s.remote = "203.0.113.7:41000";
  auto r = postForm(s, "/au/waitlist", {{"email", " Foo@Example.COM "}});
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<title>TallowBrook - Property management software for Australian landlords</title>"),
            std::string::npos);
  struct Signup {
    std::string email, ip;
    bool demo = false;
    long long count = 0;
  };
  // Reads the one sign-up together with the size of the whole table, so a test can see both a
  // changed row and an unwanted extra one.
  auto row = [&] {
    Signup r;
    s.db.db()
        .QueryRowNoRLS(
            "SELECT email, notify_demo, ip_addr, (SELECT COUNT(*) FROM waitlist_signups) FROM waitlist_signups "
            "WHERE email = 'foo@example.com'")
        .Scan(r.email, r.demo, r.ip, r.count);
    return r;
  };
  EXPECT_EQ(row().email, "foo@example.com");
  EXPECT_FALSE(row().demo);
  s.remote = "198.51.100.9:5000";
  // The same address signs up again from another place. The wish for a demo is added to the row,
  // while the network address of the first sign-up stays.
  postForm(s, "/waitlist", {{"email", "foo@example.com"}, {"notify_demo", "on"}});
  EXPECT_TRUE(row().demo);
  EXPECT_EQ(row().ip, "203.0.113.7");
  // 243 letters and the 12 characters of "@example.com" make 255, one more than is accepted.
  const std::string long255 = std::string(243, 'a') + "@example.com";
  ASSERT_EQ(long255.size(), 255u);
  // Too long, a digit in the last part of the domain, no at sign, and a domain without a dot. None
  // of them may add a row.
  for (const std::string& bad : {long255, std::string("a@b.c1"), std::string("no-at-sign"), std::string("a@b")})
    postForm(s, "/nz/waitlist", {{"email", bad}});
  postForm(s, "/nz/waitlist", {{"email", long255.substr(1)}});  // 254 bytes
  EXPECT_EQ(row().count, 2);
  // The sign-up on the Australian site is the one Australian landlord lead.
  auto leadsOf = [&](const std::string& email) {
    // Joins source, country and address into one line per lead. COALESCE is needed because joining
    // text with NULL in SQL gives NULL for the whole line.
    std::vector<std::string> out;
    auto rows = s.db.db().QueryNoRLS(
        "SELECT source || ' ' || country_code || ' ' || COALESCE(ip_addr, '-') FROM "
        "au_landlord_waitlist WHERE email = $1",
        {email});
    while (rows.Next()) rows.Scan(out.emplace_back());
    return out;
  };
  // One lead with the first address: the later sign-up without the /au prefix neither adds one nor
  // changes it.
  EXPECT_EQ(leadsOf("foo@example.com"), std::vector<std::string>{"waitlist AU 203.0.113.7"});
  EXPECT_TRUE(leadsOf(long255.substr(1)).empty());

  // The lead capture: one row per address whatever its case; a stored name is kept.
  handler::captureAULandlordWaitlist(
      s.h, {.email = "x@y.com", .fullName = "Xena", .source = "share_view", .ip = "203.0.113.7", .stateCode = "NSW"});
  // Trimmed and lowered this is the same address, so it updates the first lead. The empty name and
  // the absent state leave "Xena" and "NSW" in place, but the empty network address replaces the
  // stored one with NULL.
  handler::captureAULandlordWaitlist(s.h, {.email = " X@Y.com", .fullName = "", .source = "share_view", .ip = ""});
  // The domain begins with a dot, so the address is turned down and no row appears.
  handler::captureAULandlordWaitlist(s.h, {.email = "a@.b", .source = "share_view"});
  std::string email, country;
  // Optional values keep NULL apart from an empty string, which matters for the address checked
  // below.
  std::optional<std::string> fullName, ip, state;
  long long leads = 0;
  s.db.db()
      .QueryRowNoRLS(
          "SELECT email, full_name, ip_addr, state_code, country_code, (SELECT COUNT(*) FROM "
          "au_landlord_waitlist) FROM au_landlord_waitlist WHERE email <> 'foo@example.com'")
      .Scan(email, fullName, ip, state, country, leads);
  EXPECT_EQ(email, "x@y.com");
  EXPECT_EQ(fullName, "Xena");
  EXPECT_FALSE(ip.has_value());
  EXPECT_EQ(state, "NSW");
  EXPECT_EQ(country, "AU");
  // Two leads in the table: the Australian waitlist sign-up and this one, which was captured
  // twice.
  EXPECT_EQ(leads, 2);

  RouterSite sh(true);
  for (const char* path : {"/contact", "/au/contact", "/waitlist"}) {
    EXPECT_EQ(sh.call("GET", path).status, 404) << path;
    // The post carries valid CSRF and anti-spam tokens, so the 404 means that the route is not
    // there.
    EXPECT_EQ(postForm(sh, path, {{"email", "a@b.nz"}}).status, 404) << path;
  }
  antispam::SetMinAge(std::chrono::seconds(2));
}

TEST(Landlord, HomeEntryFollowsTheVisitorsCountry) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tb-home-geo-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  const char* src = std::getenv("TB_SOURCE_DIR");
  // The country database is written by a script before the site is built with its path. Without
  // TB_SOURCE_DIR the script is looked for under the current folder. A script that fails ends the
  // test here.
  ASSERT_EQ(std::system(
                ("/usr/bin/perl " + std::string(src ? src : ".") + "/tests/geo/write_test_mmdb.pl " + dir).c_str()),
            0);
  middleware::ResetRateLimiters();
  html::Settings page;
  page.AppDomain = page.PublicSiteDomain = "tallowbrook.nz";
  html::SetSettings(page);
  RouterSite cloud(false, false, dir + "/country.mmdb", "test");
  struct Case {
    const char* remote;
    const char* target;
    const char* location;
  };
  // The address decides between the two homes and the query string goes along unchanged. The last
  // row has an IPv6 address in brackets with a port and is expected to end at the New Zealand
  // home.
  for (auto c : {Case{"203.0.113.7:5000", "/?utm_source=news", "/au/?utm_source=news"},
                 Case{"198.51.100.77:5000", "/?utm_source=news", "/nz/?utm_source=news"},
                 Case{"198.51.100.77:5000", "/", "/nz/"}, Case{"203.0.113.7:5000", "/", "/au/"},
                 Case{"[2001:db8::1]:443", "/", "/nz/"}}) {
    cloud.remote = c.remote;
    auto r = cloud.call("GET", c.target);
    EXPECT_EQ(r.status, 302) << c.remote << c.target;
    EXPECT_EQ(r.headers.Get("Location"), c.location) << c.remote << c.target;
  }
  cloud.remote = "127.0.0.1:5000";
  // The page follows the jurisdiction, not the path.
  auto nzOnAU = cloud.call("GET", "/nz/", "au.tallowbrook.nz");
  ASSERT_EQ(nzOnAU.status, 200);
  EXPECT_NE(nzOnAU.body.find("<title>TallowBrook - Property management software for Australian landlords</title>"),
            std::string::npos);
  auto nz = cloud.call("GET", "/nz/");
  EXPECT_NE(nz.body.find("<title>TallowBrook - Property management software for NZ landlords</title>"),
            std::string::npos);
  EXPECT_NE(nz.body.find("href=\"https://pm.tallowbrook.nz/\""), std::string::npos);
  EXPECT_EQ(count(nz.body, "aria-current=\"true\""), 3u);  // three switchers, each marks English

  // FAQ: the Australian one has four sections of 4, 2, 3 and 3 questions, always open.
  auto faq = cloud.call("GET", "/au/faq");
  ASSERT_EQ(faq.status, 200);
  EXPECT_NE(faq.body.find("<title>FAQ - TallowBrook</title>"), std::string::npos);
  EXPECT_EQ(faq.body.find("<details"), std::string::npos);
  std::vector<size_t> perSection;
  // Walks from section to section and counts the questions between one opening tag and its closing
  // tag, so a question that moved to another section is noticed even when the total stays the
  // same.
  for (size_t at = faq.body.find("<section>"); at != std::string::npos; at = faq.body.find("<section>", at + 1)) {
    size_t end = faq.body.find("</section>", at);
    perSection.push_back(count(std::string_view(faq.body).substr(at, end - at), "<dt"));
  }
  EXPECT_EQ(perSection, (std::vector<size_t>{4, 2, 3, 3}));
  EXPECT_NE(cloud.call("GET", "/faq", "127.0.0.1").body.find("Where is my data stored?"), std::string::npos);
  auto mi = cloud.call("GET", "/au/faq?lang=mi&utm=x");
  // The canonical address keeps the language, which changes the page, and drops the "utm"
  // parameter, which does not. The next line checks that the dropped one is echoed nowhere else.
  EXPECT_NE(mi.body.find("<link rel=\"canonical\" href=\"https://tallowbrook.nz/au/faq?lang=mi\">"), std::string::npos);
  EXPECT_EQ(mi.body.find("utm"), std::string::npos);
  for (const char* alt : {"en-NZ", "zh-Hans-NZ", "mi", "x-default"})
    EXPECT_NE(mi.body.find(std::string("hreflang=\"") + alt + "\""), std::string::npos) << alt;

  auto sw = cloud.call("GET", "/au/switch");
  ASSERT_EQ(sw.status, 200);
  // Takes just the body of the comparison table, so that its heading row is not counted among the
  // eleven.
  const std::string tbody = sw.body.substr(sw.body.find("<tbody>"), sw.body.find("</tbody>") - sw.body.find("<tbody>"));
  EXPECT_EQ(count(tbody, "<tr "), 11u);

  // The self-hosted edition serves the Australian home, the FAQ and the switching page.
  RouterSite sh(true);
  auto au = sh.call("GET", "/au/");
  ASSERT_EQ(au.status, 200);
  EXPECT_NE(au.body.find("<title>TallowBrook - Property management software for Australian landlords</title>"),
            std::string::npos);
  // The two countries differ in this edition: /au/ shows its home page, while /nz/ leads into the
  // application.
  EXPECT_EQ(sh.call("GET", "/nz/").headers.Get("Location"), "/app/");
  EXPECT_EQ(sh.call("GET", "/faq").status, 200);
  html::SetSettings({});
  std::filesystem::remove_all(dir);
}

TEST(ExitSurvey, CloudServesTheSignedLinkTheSelfHostedEditionHasNone) {
  middleware::ResetRateLimiters();
  RouterSite cloud(false, false);
  // The token written into the link below goes with this key, so a change of the key needs a new
  // token there too.
  cloud.cfg.SecretKey = "s3cret";
  const std::string link =
      "/exit-survey?lid=11111111-1111-4111-8111-111111111111&email=jo%40example.nz"
      "&token=e9e5c403b7a700f44703b63fe7e09635";
  auto page = cloud.call("GET", link);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("One last question"), std::string::npos);
  // Opened from a mail's link, outside any session: the page's form carries the page's token.
  const std::string tok = cookie(page, "tb_csrf").substr(8, 64);
  EXPECT_NE(page.body.find("name=\"_csrf\" value=\"" + tok + "\""), std::string::npos);
  // The form posts back to the signed link itself, so the query proves who answers, and the cookie
  // and field prove that the page was opened first.
  auto sent = cloud.call("POST", link, "",
                         {{"Cookie", "tb_csrf=" + tok}, {"Content-Type", "application/x-www-form-urlencoded"}},
                         "_csrf=" + tok + "&q3_nps=5");
  EXPECT_EQ(sent.status, 200);
  EXPECT_NE(sent.body.find("Thank you"), std::string::npos);
  RouterSite sh(true);
  // The same key as above, so the 404 comes from the missing route and not from a token that does
  // not match.
  sh.cfg.SecretKey = "s3cret";
  EXPECT_EQ(sh.call("GET", link).status, 404);
}

TEST(Listings, BoardAndListingPagesAreTheCloudsOnly) {
  RouterSite cloud(false);
  auto board = cloud.call("GET", "/", "listings.tallowbrook.nz");
  EXPECT_EQ(board.status, 200);
  EXPECT_NE(board.body.find("No listings available right now. Check back soon."), std::string::npos);
  // An unknown listing leads to the list of the host it was asked on: /vacancies on the main site,
  // and the root on the board's own host.
  auto missing = cloud.call("GET", "/rent/nope");
  EXPECT_EQ(missing.status, 302);
  EXPECT_EQ(missing.headers.Get("Location"), "/vacancies");
  EXPECT_EQ(cloud.call("GET", "/rent/nope", "listings.tallowbrook.nz").headers.Get("Location"), "/");
  // A viewing request without the form's token is refused before it is read.
  EXPECT_TRUE(
      csrfRefused(cloud.call("POST", "/rent/nope/book", "", {{"Content-Type", "application/x-www-form-urlencoded"}},
                             "name=Ana&email=ana%40example.com")));
  // The board's host takes the request too (its pages' form posts to it), with the same check; with
  // the token it reaches the request's handler, which sends an unknown listing back.
  EXPECT_TRUE(csrfRefused(cloud.call("POST", "/rent/nope/book", "listings.tallowbrook.nz",
                                     {{"Content-Type", "application/x-www-form-urlencoded"}},
                                     "name=Ana&email=ana%40example.com")));
  // A copy, because the shared pair is constant and the form's content type has to be added.
  auto withToken = kWithToken;
  withToken.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  auto booked =
      cloud.call("POST", "/rent/nope/book", "listings.tallowbrook.nz", withToken, "name=Ana&email=ana%40example.com");
  EXPECT_EQ(booked.status, 303);
  // The status alone would also fit a refusal by the CSRF check. The location with the handler's
  // own error message shows that the request got past it.
  EXPECT_EQ(booked.headers.Get("Location").rfind("/rent/nope?flash=ERR:", 0), 0u) << booked.headers.Get("Location");

  // The self-hosted edition's host has no subdomains: none of these pages exist there.
  RouterSite sh(true);
  EXPECT_EQ(sh.call("GET", "/rent/nope").status, 404);
  EXPECT_EQ(sh.call("GET", "/", "listings.tallowbrook").status, 404);
  EXPECT_EQ(sh.call("GET", "/rent/nope", "listings.tallowbrook").status, 404);
}

// The profile pages' routes: a literal segment (claim, optout, unsub, logo, admin-remove,
// enquiry-consent, claim/verify) wins over the page's {city}/{slug} and {city}/{slug}/{agent};
// the self-hosted edition serves none of them.
TEST(PMProfiles, LiteralSegmentsWinOverTheProfilePages) {
  RouterSite cloud(false);
  cloud.cfg.SecretKey = "s3cret";
  const std::string office = "0b6e8a5c-1111-4222-8333-444455556666", agent = "0b6e8a5c-1111-4222-8333-444455556667";
  // An empty parent is stored as NULL, which makes the row an office on its own; an agent's row
  // names its office.
  auto add = [&](const std::string& id, const std::string& kind, const std::string& parent, const std::string& name,
                 const std::string& slug) {
    cloud.db->ExecNoRLS(
        "INSERT INTO public_pm_profiles (id, kind, parent_id, name, slug, city, city_slug, email_enquiry) "
        "VALUES ($1, $2, $3, $4, $5, 'Wellington', 'wellington', 'office@example.nz')",
        {id, kind, parent.empty() ? store::Arg(nullptr) : store::Arg(parent), name, slug});
  };
  // The office goes in before the agent, whose row refers to it by id.
  add(office, "office", "", "Harbour Lettings", "harbour-lettings");
  add(agent, "agent", office, "Ana Agent", "ana-agent");
  struct Case {
    std::string path;
    int status;
    std::string has;
  };
  // The first two rows are real profile pages with two and three segments. The rest have the same
  // shape but begin with a word of the site's own, and the expected text or status is that of the
  // special page, not of a profile.
  const Case cases[] = {
      {"/property-managers/wellington/harbour-lettings", 200, "Contact this property manager"},
      {"/property-managers/wellington/harbour-lettings/ana-agent", 200, "Ana Agent"},
      {"/property-managers/claim/" + office, 200, "Send claim email"},
      {"/property-managers/claim/verify/abcdefgh", 200, "This claim link has expired"},
      {"/property-managers/optout/" + office, 200, "Send confirmation email"},
      {"/property-managers/unsub/not-a-token", 400, "invalid or expired link"},
      {"/property-managers/logo/" + office, 404, "404 page not found"},
      {"/property-managers/admin-remove/x", 400, "missing parameters"},
      {"/property-managers/" + office + "/enquiry", 303, ""},
  };
  for (const auto& c : cases) {
    auto r = cloud.call("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // The redirect has no text to look for. An empty string is found in any body, so that row
    // rests on its status alone.
    EXPECT_NE(r.body.find(c.has), std::string::npos) << c.path;
  }
  EXPECT_EQ(cloud.call("GET", "/property-managers/" + office + "/enquiry").headers.Get("Location"),
            "/property-managers/wellington/harbour-lettings#enquiry");
  // The consent post names its own token: a forged one is refused by the handler, not routed to a page.
  auto consent = cloud.call("POST", "/property-managers/enquiry-consent/x.1.ab", "",
                            {{"Content-Type", "application/x-www-form-urlencoded"}}, "role=landlord");
  // Either of two refusals will do: the handler turning down the forged token with 400, or the
  // CSRF check sending the post back before that.
  EXPECT_TRUE(consent.status == 400 || csrfRefused(consent)) << consent.status;

  RouterSite sh(true);
  // The same table is used again with its expected statuses ignored, so a route added to it is
  // also checked to be absent from the self-hosted edition.
  for (const auto& c : cases) EXPECT_EQ(sh.call("GET", c.path).status, 404) << c.path;
}
