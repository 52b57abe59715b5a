// The applicant frames: which section and tab light for a key, the language links, escaping, the
// footer's country links and the flash banner.
#include "templates/portals/applicant_layout.h"

#include <gtest/gtest.h>

#include "templates/helpers.h"

namespace {

// Counts matches by moving one character past each hit, so overlapping ones count too: "aa" in
// "aaa" gives 2. The needles used below can't overlap themselves, so there it is a plain tally.
size_t count(const std::string& s, std::string_view needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// Gives each call a fresh Html, so the returned text holds only what f wrote and the counts below
// aren't disturbed by earlier renders.
std::string render(const std::function<void(html::Html&)>& f) {
  html::Html h;
  f(h);
  return h.take();
}

class ApplicantLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = html::settings();
    html::SetSettings(
        {.AppEnv = "prod", .AppVersion = "", .AppDomain = "tallowbrook.test", .PublicSiteDomain = "tallowbrook.test"});
  }
  void TearDown() override { html::SetSettings(old_); }
  html::Settings old_;
};

TEST_F(ApplicantLayout, SectionGroupsAndTabs) {
  // An empty litTab means that no tab may be highlighted, even when the group does draw a band.
  struct Case {
    std::string_view active, group, litTab;
  };
  // "Profile" and " shares" are there to pin exact matching: neither case folding nor trimming may
  // give them a group. "realme" belongs to a group but lights no tab.
  const Case cases[] = {
      {"realme", "profile", ""},
      {"profile", "profile", "Personal"},
      {"applications", "shares", "Applications"},
      {"my-tenancy", "tenancy", ""},
      {"tenancy", "tenancy", ""},
      {"dashboard", "", ""},
      {"Profile", "", ""},
      {" shares", "", ""},
      {"credit", "", ""},
  };
  http::RequestContext ctx;
  for (const auto& c : cases) {
    EXPECT_EQ(html::applicantSectionGroup(c.active), c.group) << c.active;
    std::string band =
        render([&](html::Html& h) { html::applicantSubNav(h, ctx, c.active, html::applicantSectionGroup(c.active)); });
    // Groups without tabs must write nothing at all, not even an empty wrapper.
    if (c.group != "profile" && c.group != "shares") {
      EXPECT_EQ(band, "") << c.active;
      continue;
    }
    EXPECT_EQ(count(band, "<a "), 4u) << c.active;
    EXPECT_EQ(count(band, "bg-teal-700 text-white"), c.litTab.empty() ? 0u : 1u) << c.active;
    // Looking for the highlight classes directly followed by the label proves that the right tab
    // is lit, where the count alone would accept a wrong one.
    if (!c.litTab.empty()) {
      EXPECT_NE(band.find("bg-teal-700 text-white\">" + std::string(c.litTab) + "<"), std::string::npos);
    }
  }
}

TEST_F(ApplicantLayout, SignedInShell) {
  http::RequestContext ctx;
  ctx.locale = "zh-cn";
  ctx.profileDisplayName = "Bob <b>";
  // The flash is set on the context and not passed to ApplicantApp, so the alert expected below
  // also covers the fallback to the request's own flash.
  ctx.flash = "ERR:flash.resend_cooldown";
  std::string page = render([&](html::Html& h) {
    html::ApplicantApp(h, ctx, "A & <B>", "applications", [](html::Html& h) { h.Markup("<p>content</p>"); });
  });
  EXPECT_NE(page.find("<html lang=\"zh-cn\""), std::string::npos);
  EXPECT_NE(page.find("<title>A &amp; &lt;B&gt; - Apply | TallowBrook</title>"), std::string::npos);
  EXPECT_EQ(count(page, "Bob &lt;b&gt;"), 2u);
  EXPECT_EQ(count(page, "action=\"/apply/auth/logout\""), 2u);
  // Nine language links: top bar, menu and the footer switcher; the Chinese ones emphasised.
  EXPECT_EQ(count(page, "href=\"/set-language/"), 9u);
  EXPECT_EQ(count(page, "class=\"text-xs text-white font-semibold\">中文</a>"), 2u);
  EXPECT_EQ(count(page, "href=\"/apply/applications\""), 3u);  // top bar, menu, tab
  EXPECT_NE(page.find("id=\"apply-mobile-menu\" class=\"hidden lg:hidden"), std::string::npos);
  EXPECT_NE(page.find("hx-get=\"/apply/completeness\""), std::string::npos);
  EXPECT_NE(page.find("role=\"alert\""), std::string::npos);
  EXPECT_NE(page.find("<p>content</p>"), std::string::npos);
  EXPECT_NE(page.find("href=\"https://tallowbrook.test/terms\""), std::string::npos);
}

TEST_F(ApplicantLayout, PublicShellFollowsCountryAndLocale) {
  http::RequestContext nz;
  // The empty children argument checks that the frame can be drawn without content.
  std::string page = render([&](html::Html& h) { html::ApplicantBase(h, nz, "<x>", {}); });
  EXPECT_NE(page.find("<html lang=\"en\""), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;x&gt; - TallowBrook</title>"), std::string::npos);
  EXPECT_NE(page.find("href=\"https://tallowbrook.test/privacy\""), std::string::npos);
  EXPECT_NE(page.find("All rights reserved"), std::string::npos);
  EXPECT_EQ(count(page, "href=\"/set-language/en\" lang=\"en\""), 2u);
  EXPECT_NE(page.find("src=\"/static/htmx.min.js\""), std::string::npos);
}

TEST_F(ApplicantLayout, ShareHintPointsToTheOtherPage) {
  http::RequestContext ctx;
  EXPECT_NE(render([&](html::Html& h) { html::applyShareHint(h, ctx, "applications"); }).find("href=\"/apply/shares\""),
            std::string::npos);
  // Everything but the exact word "applications" gets the link to the applications page, the empty
  // and the capitalised key included.
  for (std::string_view other : {"shares", "", "Applications"})
    EXPECT_NE(render([&](html::Html& h) { html::applyShareHint(h, ctx, other); }).find("href=\"/apply/applications\""),
              std::string::npos);
}

}  // namespace
