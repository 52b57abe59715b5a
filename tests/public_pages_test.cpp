// The self-hosted instance's public pages seen from outside: every link they carry answers (a
// crawl from the pages a visitor lands on, as far as the instance's own public pages go), and the
// download page asks of the system exactly what the built executable needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "instance.h"

using namespace tbtest;

namespace {

const std::string kPublicPagesSecret = "9b8a7c6d5e4f30211f2e3d4c5b6a79881a2b3c4d5e6f70819a8b7c6d5e4f3a2b";

// What a command printed on its standard output.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The highest "PREFIX_x.y[.z]" version named in text, as text ("" when none).
std::string highestVersion(const std::string& text, const std::string& prefix) {
  std::vector<int> best;
  std::string bestText;
  const std::regex re("\\b" + prefix + "_([0-9]+(?:\\.[0-9]+)*)\\b");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    std::vector<int> v;
    std::string s = (*it)[1];
    for (size_t at = 0; at <= s.size();) {
      size_t dot = s.find('.', at);
      v.push_back(std::stoi(s.substr(at, dot - at)));
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    if (v > best) best = v, bestText = s;
  }
  return bestText;
}

// A started instance whose first run is over: its owner was made through the set-up form.
struct Site {
  Instance in;
  explicit Site(std::map<std::string, std::string> env = {})
      : in([&] {
          Options o;
          o.env = env;
          o.env["TALLOWBROOK_SECRET_KEY"] = kPublicPagesSecret;
          o.migrated = true;
          return o;
        }()) {
    in.Start();
    HttpResult form = in.Get("/setup");
    std::string csrf;
    for (const auto& c : form.Headers("Set-Cookie"))
      if (c.rfind("tb_csrf=", 0) == 0) csrf = c.substr(8, c.find(';') - 8);
    HttpResult made = in.Request("POST", "/setup",
                                 {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "tb_csrf=" + csrf}},
                                 "_csrf=" + csrf +
                                     "&full_name=Jo+Bloggs&email=jo%40example.nz&password=Str0ng+pass%21"
                                     "&confirm_password=Str0ng+pass%21");
    EXPECT_EQ(made.status, 303) << made.body.substr(0, 400);
  }
};

}  // namespace

TEST(PublicPages, EveryLinkOfTheSelfHostedPublicPagesAnswers) {
  Site s;
  const std::string self = s.in.BaseURL();
  // The pages a visitor lands on; the crawl goes on through the public pages they link to.
  std::deque<std::string> pages{"/faq", "/blog", "/self-hosted", "/self-hosted/download", "/self-hosted/setup"};
  std::set<std::string> seen(pages.begin(), pages.end());
  std::map<std::string, long> answers;  // every linked path and its status
  std::map<std::string, std::string> linkedFrom;
  static const std::regex href(R"(href="([^"]*)\")");
  auto publicPage = [](const std::string& path) {
    for (const char* inside : {"/app", "/static/", "/api/", "/set-language/", "/apply", "/login", "/logout", "/setup"})
      if (path.rfind(inside, 0) == 0) return false;
    return true;
  };
  size_t crawled = 0;
  while (!pages.empty() && crawled < 500) {
    const std::string page = pages.front();
    pages.pop_front();
    ++crawled;
    HttpResult r = s.in.Get(page);
    answers[page] = r.status;
    if (r.status != 200 || r.Header("Content-Type").rfind("text/html", 0) != 0) continue;
    for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), href); it != std::sregex_iterator(); ++it) {
      std::string link = (*it)[1];
      for (size_t at; (at = link.find("&amp;")) != std::string::npos;) link.replace(at, 5, "&");
      if (link.rfind(self, 0) == 0) link = link.substr(self.size());
      if (link.empty() || link[0] != '/' || link.rfind("//", 0) == 0) continue;  // another host, or not a path
      link = link.substr(0, link.find('#'));
      if (link.empty() || !seen.insert(link).second) continue;
      linkedFrom[link] = page;
      if (publicPage(link.substr(0, link.find('?')))) {
        pages.push_back(link);
      } else {
        answers[link] = s.in.Get(link).status;
      }
    }
  }
  EXPECT_TRUE(pages.empty()) << "the crawl stopped after " << crawled << " pages";
  EXPECT_GT(crawled, 20u) << "the blog's articles are public pages too";
  for (const auto& [path, status] : answers) {
    EXPECT_NE(status, 404) << path << " (linked from " << linkedFrom[path] << ")";
    EXPECT_NE(status, 500) << path << " (linked from " << linkedFrom[path] << ")";
    EXPECT_NE(status, 0) << path;
  }
  EXPECT_EQ(answers["/app/contact"], 303) << "the instance's own contact form, behind its sign-in";
}

TEST(PublicPages, DownloadPageAsksWhatTheExecutableNeeds) {
  const std::string binary = BinaryPath();
  const std::string symbols = output("objdump -T '" + binary + "'");
  const std::string glibc = highestVersion(symbols, "GLIBC");
  const std::string glibcxx = highestVersion(symbols, "GLIBCXX");
  ASSERT_FALSE(glibc.empty()) << symbols.substr(0, 400);
  ASSERT_FALSE(glibcxx.empty());

  Site s;
  HttpResult page = s.in.Get("/self-hosted/download");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("glibc " + glibc + " or later"), std::string::npos)
      << "the executable needs GLIBC_" << glibc;
  EXPECT_NE(page.body.find("GLIBCXX_" + glibcxx), std::string::npos) << "the executable needs GLIBCXX_" << glibcxx;
  // Nothing that is not built: no other system's files or versions.
  for (const char* never : {"Setup.exe", "darwin", "arm64", "Raspberry", "Ventura", "Ubuntu 16.04", "glibc 2.17"})
    EXPECT_EQ(page.body.find(never), std::string::npos) << never;
  const std::string apt = page.body.substr(page.body.find("sudo apt install "));
  const std::string aptLine = apt.substr(0, apt.find('<'));

  // Every shared library the executable names, by the Debian package that holds it; the packages
  // every Debian system has need no mention.
  const std::set<std::string> base = {"libc6", "libgcc-s1", "libstdc++6", "libcrypt1", "zlib1g"};
  const std::string ldd = output("ldd '" + binary + "'");
  static const std::regex needed(R"(NEEDED\s+(\S+))");
  const std::string dynamic = output("objdump -p '" + binary + "'");
  size_t libraries = 0;
  for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator(); ++it) {
    const std::string soname = (*it)[1];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        ldd, m, std::regex("\\b" + std::regex_replace(soname, std::regex(R"([.+])"), "\\$&") + R"( => (\S+))")))
        << soname << " is not found on this system:\n"
        << ldd;
    std::string path = output("readlink -f '" + m[1].str() + "'");
    path = path.substr(0, path.find('\n'));
    // The package database names a file by either of its paths on a merged /usr.
    std::string package;
    for (const std::string& p : {path, std::regex_replace(path, std::regex("^/usr/lib/"), "/lib/")}) {
      const std::string owner = output("dpkg -S '" + p + "' 2>/dev/null");
      if (!owner.empty()) {
        package = owner.substr(0, owner.find(':'));
        break;
      }
    }
    ASSERT_FALSE(package.empty()) << soname << ": no Debian package holds " << path;
    ++libraries;
    if (base.count(package)) continue;
    EXPECT_NE((aptLine + " ").find(" " + package + " "), std::string::npos)
        << soname << " comes with " << package << ", which the download page's package list leaves out: " << aptLine;
  }
  EXPECT_GT(libraries, 10u);
}

// A request whose host and path name no country takes DEFAULT_JURISDICTION's (New Zealand's when
// unset): the instance's own host is one, so its questions page is Australia's with AU set.
TEST(PublicPages, ThePagesOfNoCountryFollowTheDefaultJurisdiction) {
  const std::string nz = "for New Zealand landlords: bank sync", au = "across all states and territories";
  Site plain;
  const std::string nzPage = plain.in.Get("/faq").body;
  EXPECT_NE(nzPage.find(nz), std::string::npos);
  EXPECT_EQ(nzPage.find(au), std::string::npos);
  Site australian(std::map<std::string, std::string>{{"DEFAULT_JURISDICTION", "AU"}});
  const std::string auPage = australian.in.Get("/faq").body;
  EXPECT_NE(auPage.find(au), std::string::npos);
  EXPECT_EQ(auPage.find(nz), std::string::npos);
}
