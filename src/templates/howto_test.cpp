/*
 * Checks the how-to guides at three levels: the built-in lists, the lookup of their texts, and the
 * empty state that draws a guide as HTML. The lookup tests add texts with i18n::Merge and nothing
 * here takes them out again, so a new test needs keys of its own. Rendering is checked by
 * searching the buffer for fragments, which pins escaping, links and numbering but not the whole
 * markup.
 */
#include "templates/howto.h"

#include <gtest/gtest.h>

#include <set>

#include "i18n/i18n.h"

namespace {

TEST(HowTo, GuidesHaveTheirShape) {
  auto all = html::LandlordHowToGuides();
  auto pm = html::PMHowToGuides();
  // With 8 property-manager guides and the activity guide, the total of 35 below leaves 26
  // landlord guides.
  EXPECT_EQ(pm.size(), 8u);
  all.insert(all.end(), pm.begin(), pm.end());
  all.push_back(html::GuideActivity());
  EXPECT_EQ(all.size(), 35u);
  std::set<std::string> ids;
  for (const auto& g : all) {
    // The second member is false when the ID was already in the set, so a guide that shares an ID
    // fails here by name and the loop goes on.
    EXPECT_TRUE(ids.insert(g.ID).second) << g.ID;
    EXPECT_FALSE(g.QuickSteps.empty()) << g.ID;
    EXPECT_FALSE(g.Steps.empty()) << g.ID;
  }
  EXPECT_EQ(html::GuideSelfHosted().Steps.size(), 9u);
  EXPECT_EQ(html::GuideSelfHosted().QuickSteps.size(), 4u);
  EXPECT_EQ(html::GuideXeroIntegration().Steps.size(), 8u);
  EXPECT_TRUE(html::usesPMHowToKeys("pm-access-model"));
  EXPECT_FALSE(html::usesPMHowToKeys("pm-agents"));
}

TEST(HowTo, LookupPrecedence) {
  i18n::Merge("en", {{"ll.howto.team_access_howto.title", "Team access (EN)"},
                     {"ll.howto.self_hosted.intro", "ll.howto.self_hosted.intro"}});
  i18n::Merge("mi", {{"ll.howto.team_access_howto.intro", "Kupu whakataki"}});
  http::RequestContext mi;
  mi.locale = "mi";
  // The title exists only in "en", so the "mi" request falls back to it before the built-in text
  // is considered.
  EXPECT_EQ(html::HowToT(mi, "team-access-howto", "title", "built-in"), "Team access (EN)");
  EXPECT_EQ(html::HowToT(mi, "team-access-howto", "intro", "built-in"), "Kupu whakataki");
  EXPECT_EQ(html::HowToT(mi, "team-access-howto", "step1_title", "built-in"), "built-in");
  // A catalogue text equal to its own key counts as missing.
  EXPECT_EQ(html::HowToT(mi, "self-hosted", "intro", "built-in"), "built-in");
  // A property-manager key read through the landlord prefix is missing.
  EXPECT_EQ(html::PMHowToT(mi, "team-access-howto", "title", "built-in"), "built-in");
  http::RequestContext pseudo;
  pseudo.locale = "pseudo";
  // The pseudo locale shows the key itself, with dashes turned into underscores, even where a
  // built-in text was passed.
  EXPECT_EQ(html::HowToT(pseudo, "no-such", "title", "built-in"), "[!ll.howto.no_such.title!]");
}

TEST(HowTo, EmptyStateWithGuide) {
  http::RequestContext ctx;
  html::HowToGuide g{"a-b-c", "T & <T>", "intro", {{"Full <1>", "<strong>one</strong>"}, {"Full 2", "two"}}, {}};
  html::Html h;
  html::EmptyStateWithGuide(h, ctx, "Nothing <yet>", g);
  std::string s = h.take();
  EXPECT_NE(s.find("Nothing &lt;yet&gt;"), std::string::npos);
  EXPECT_NE(s.find(">T &amp; &lt;T&gt;</p>"), std::string::npos);
  EXPECT_NE(s.find("href=\"/app/help?from=a-b-c#howto\""), std::string::npos);
  // Without quick steps the full steps are shown, escaped titles and markup bodies.
  EXPECT_NE(s.find(">Full &lt;1&gt;</p>"), std::string::npos);
  EXPECT_NE(s.find("<strong>one</strong>"), std::string::npos);
  // Step keys count from 1, so this text replaces the second step's title although the guide has
  // no quick steps of its own.
  i18n::Merge("en", {{"ll.howto.a_b_c.qstep2_title", "Second from catalogue"}});
  html::Html h2;
  html::EmptyStateWithGuide(h2, ctx, "", g);
  EXPECT_NE(h2.str().find("Second from catalogue"), std::string::npos);

  html::HowToGuide none{"x", "X", "", {}, {}};
  html::Html h3;
  html::EmptyStateWithGuide(h3, ctx, "m", none);
  EXPECT_NE(h3.str().find("<ol class=\"px-4 py-3 space-y-3\"></ol>"), std::string::npos);
}

}  // namespace
