// The self-hosted product pages and the install script through the whole landlord router, in both
// editions: the country prefixes, the visitor's language kept on the links, the download base
// address, and one script on two paths that wins over the release files' route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "handler/selfhosted/sh_site.h"
#include "runtime/buildinfo.h"
#include "server/router.h"
#include "store/testing/testdb.h"
#include "templates/html.h"
#include "templates/selfhosted/pages.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct SelfhostedPagesSite {
  runtime::Config cfg;
  storetest::TestDB db;
  handler::Handler h;
  http::HandlerFunc site;

  explicit SelfhostedPagesSite(bool selfHosted, std::string downloadBase = "", std::string releasesDir = "") {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "example.test";
    cfg.CloudBaseURL = "https://example.test";
    cfg.SecretKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071";
    cfg.SHDownloadBaseURL = std::move(downloadBase);
    cfg.SHReleasesDir = std::move(releasesDir);
    db.AddOwner("first@example.com");  // the first run is over
    h.DB = &db.db();
    h.Cfg = &cfg;
    site = server::buildRouter(cfg, h);
  }

  http::Response get(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = cfg.AppDomain;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Accept-Language", "en-NZ");
    http::Response res;
    site(req, res);
    return res;
  }
};

// The part of a page between two markers (the page's own blocks, without the layout's head links).
std::string between(const std::string& s, const std::string& from, const std::string& to) {
  size_t a = s.find(from);
  size_t b = a == std::string::npos ? a : s.find(to, a);
  return b == std::string::npos ? "" : s.substr(a, b - a);
}
std::string mainBlock(const std::string& page) { return between(page, "<main", "</main>"); }
std::string shNavBlock(const std::string& page) {
  return between(page, "aria-label=\"TallowBrook Self-Hosted\"", "<main");
}

size_t selfhostedPagesCount(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(SelfHostedPages, SameUnderEveryCountryPrefixInBothEditions) {
  for (bool sh : {false, true}) {
    SelfhostedPagesSite s(sh);
    for (const char* page : {"/self-hosted", "/self-hosted/setup", "/self-hosted/download"}) {
      auto plain = s.get(page);
      ASSERT_EQ(plain.status, 200) << page << " self-hosted=" << sh << "\n" << plain.body.substr(0, 300);
      EXPECT_EQ(plain.headers.Get("Content-Type"), "text/html; charset=utf-8");
      for (const char* prefix : {"/nz", "/au"}) {
        auto r = s.get(std::string(prefix) + page);
        EXPECT_EQ(r.status, 200) << prefix << page;
        EXPECT_FALSE(mainBlock(plain.body).empty());
        EXPECT_EQ(mainBlock(r.body), mainBlock(plain.body)) << prefix << page;
        EXPECT_EQ(shNavBlock(r.body), shNavBlock(plain.body)) << prefix << page;
      }
    }
    auto overview = s.get("/self-hosted").body;
    EXPECT_THAT(overview, HasSubstr("<title>Self-Hosted - TallowBrook on Your Own Machine - TallowBrook</title>"));
    EXPECT_THAT(overview, HasSubstr(">Your data, your machine.</h1>"));
    // Closed until opened; the questions reachable by their id, both back links to the top.
    EXPECT_THAT(overview, HasSubstr("<details class=\"mt-16 group"));
    EXPECT_THAT(overview, Not(HasSubstr("<details open")));
    EXPECT_THAT(overview, HasSubstr("<section id=\"faq\""));
    EXPECT_EQ(selfhostedPagesCount(overview,
                                   "<a href=\"#\" class=\"text-sm text-indigo-700 hover:underline\">← Back to top</a>"),
              2u);
    size_t at = 0;
    for (const char* q :
         {"Can I migrate from the cloud version?", "How do updates work?", "Is my data backed up automatically?",
          "Can I move the app to a new PC?", "Is the source code available?"}) {
      size_t found = overview.find(q, at);
      ASSERT_NE(found, std::string::npos) << q;
      at = found;
    }
  }
}

TEST(SelfHostedPages, LinksKeepTheLanguageButSignInAndFooterDoNot) {
  SelfhostedPagesSite s(false);
  struct Case {
    const char* target;
    std::string qs;
  };
  for (const Case& c : {Case{"/nz/self-hosted", ""}, Case{"/nz/self-hosted?lang=mi", "?lang=mi"},
                        Case{"/self-hosted?lang=zh-cn", "?lang=zh-cn"}}) {
    auto page = s.get(c.target).body;
    auto b = mainBlock(page), nav = shNavBlock(page);
    // The hero's two buttons.
    EXPECT_THAT(b, HasSubstr("<a href=\"/self-hosted/download" + c.qs + "\" class=\"px-6 py-3")) << c.target;
    EXPECT_THAT(b, HasSubstr("<a href=\"/contact" + c.qs + "\" class=\"px-6 py-3")) << c.target;
    // The navigation row and the small-screen menu: four links each.
    for (const char* path : {"/self-hosted/download", "/blog", "/faq", "/contact"})
      EXPECT_EQ(selfhostedPagesCount(nav, "href=\"" + std::string(path) + c.qs + "\""), 2u) << c.target << " " << path;
    // Sign in, bare in both places; the footer's links the same in every language.
    EXPECT_EQ(selfhostedPagesCount(nav, "<a href=\"/login\" class=\""), 2u) << c.target;
    EXPECT_THAT(nav, Not(HasSubstr("/login?"))) << c.target;
    EXPECT_THAT(page, HasSubstr("<a href=\"/privacy\" class=\"hover:text-gray-900 underline\">Privacy</a>"));
    EXPECT_THAT(page, HasSubstr("<a href=\"/terms\" class=\"hover:text-gray-900 underline\">Terms</a>"));
  }
  // The catalogue of the language, the folder name untranslated.
  auto mi = s.get("/self-hosted/setup?lang=mi").body;
  EXPECT_THAT(mi, HasSubstr("Aratohu Tāutanga Windows"));
  EXPECT_THAT(mi, HasSubstr("%APPDATA%\\TallowBrook</code>"));
  auto zh = s.get("/self-hosted?lang=zh-cn").body;
  EXPECT_THAT(zh, HasSubstr("您的数据，您的电脑。"));
}

TEST(SelfHostedPages, SetupGuideShowsTheSmartScreenButtonsInBold) {
  SelfhostedPagesSite s(true);
  auto b = s.get("/self-hosted/setup").body;
  EXPECT_THAT(b, HasSubstr("Click <strong>More info</strong> (below the warning text)."));
  EXPECT_THAT(b, HasSubstr("Click <strong>Run anyway</strong>."));
  // The instance serves no public contact form: its own support form, behind its sign-in.
  EXPECT_THAT(b, HasSubstr("<a href=\"/app/contact\" class=\"mt-3 inline-block"));
}

// The one build made, Linux on x86-64: its command, its file when a download base is configured,
// and what it needs of the system; nothing of systems it is not built for.
TEST(SelfHostedPages, DownloadPageOffersTheLinuxBuildOnly) {
  struct Case {
    std::string base;
    bool direct;
  };
  for (const Case& c :
       {Case{"https://dl.example//", true}, Case{"https://dl.example", true}, Case{"", false}, Case{"///", false}}) {
    SelfhostedPagesSite s(false, c.base);
    auto b = s.get("/self-hosted/download").body;
    EXPECT_THAT(b, HasSubstr("Current version: <span class=\"font-mono text-indigo-700\">" +
                             std::string(buildinfo::kVersion) + "</span>"));
    EXPECT_THAT(b, HasSubstr("curl -fsSL https://example.test/install.sh | sudo bash"));
    EXPECT_EQ(b.find("Direct download") != std::string::npos, c.direct) << c.base;
    EXPECT_EQ(selfhostedPagesCount(b, "href=\"https://dl.example/"), c.direct ? 1u : 0u) << c.base;
    if (c.direct) {
      EXPECT_THAT(b, HasSubstr("href=\"https://dl.example/tallowbrook-linux-amd64\""));
    }
    EXPECT_THAT(b, HasSubstr("There is no Windows, macOS or ARM release."));
    EXPECT_THAT(b, HasSubstr("glibc 2.34 or later and the C++ runtime of GCC 12 (GLIBCXX_3.4.30)"));
    EXPECT_THAT(b, HasSubstr("sudo apt install libcairo2 "));
    EXPECT_THAT(b, HasSubstr("The one-line install also needs curl, OpenSSL 3, python3, sudo and systemd."));
    for (const char* never : {"Setup.exe", "darwin", "arm64", "Raspberry", "Ventura", "Early Access", "sh-download.js"})
      EXPECT_THAT(b, Not(HasSubstr(never))) << c.base;
  }
}

TEST(SelfHostedPages, InstallScriptOnTwoPathsBeatsTheReleaseFiles) {
  // A releases folder, so the release files' route answers for real names.
  // Of this process: runs of the suite side by side would write one another's file.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("sh-pages-releases-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "tallowbrook-linux-amd64") << "binary";
  for (bool sh : {false, true}) {
    SelfhostedPagesSite s(sh, "https://dl.example/", dir.string());
    auto a = s.get("/install.sh");
    auto b = s.get("/self-hosted/releases/install-linux.sh");
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.headers.Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(b.headers.Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(a.body.starts_with("#!/usr/bin/env bash\n"));
    // The public site's addresses, on an instance too (the cloud it belongs to).
    EXPECT_THAT(a.body,
                HasSubstr("MANIFEST_URL=\"${MANIFEST_URL:-https://example.test/self-hosted/releases/latest.json}\""));
    EXPECT_THAT(a.body, HasSubstr("SITE_URL=\"https://example.test\""));
    EXPECT_THAT(a.body, Not(HasSubstr("__TB_")));
    EXPECT_EQ(s.get("/self-hosted/releases/tallowbrook-linux-amd64").body, "binary");
  }
  std::filesystem::remove_all(dir);
}

TEST(SelfHostedPages, ScriptAddressesAndKeyCheckedBeforeTheyReachTheScript) {
  EXPECT_EQ(handler::shSiteURL("example.test"), "https://example.test");
  EXPECT_EQ(handler::shSiteURL("localhost:8443"), "https://localhost:8443");
  for (const char* bad : {"", "ex\"ample", "a$(id)", "a b", "a\nb", "-x", "a`b`", "a/b"})
    EXPECT_EQ(handler::shSiteURL(bad), "") << bad;
  EXPECT_EQ(handler::shDownloadBase("https://dl.example//"), "https://dl.example");
  EXPECT_EQ(handler::shDownloadBase("//"), "");
  const std::string key =
      "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA0FbNw+z/9kT5Ee6mFNbJq8p0xB6nqTWKk9cL5kYxQFE=\n-----END PUBLIC KEY-----\n";
  auto s = handler::installScript("https://example.test", key);
  EXPECT_THAT(
      s,
      HasSubstr(
          "RELEASE_PUBKEY=\"-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA0FbNw+z/9kT5Ee6mFNbJq8p0xB6nqTWKk9cL5kYxQFE=\n-----END PUBLIC KEY-----\"\n"));
  EXPECT_THROW(handler::installScript("https://example.test", "\"; rm -rf / #"), std::runtime_error);
  // No site: no manifest address and no documentation link to a host that is not there.
  auto none = handler::installScript("", "");
  EXPECT_THAT(none, HasSubstr("MANIFEST_URL=\"${MANIFEST_URL:-}\""));
  EXPECT_THAT(none, HasSubstr("RELEASE_PUBKEY=\"\""));
}

TEST(SelfHostedPages, QuestionItemEscapesItsTexts) {
  html::Html h;
  html::shFAQ(h, "Is <b>this</b> & that?", "<script>x</script>");
  EXPECT_THAT(h.str(), HasSubstr("Is &lt;b&gt;this&lt;/b&gt; &amp; that?"));
  EXPECT_THAT(h.str(), HasSubstr("&lt;script&gt;x&lt;/script&gt;"));
  EXPECT_THAT(h.str(), HasSubstr("<details class="));
}

}  // namespace
