/*
 * Checks the help-video catalogue through its public functions, and then the button markup
 * rendered from it. The catalogue and the channel address are state shared by the whole process,
 * so the tests run on a fixture that restores the built-in rows around each one. That reset does
 * not cover the channel, so the test that sets it must also clear it. The markup checks search the
 * rendered string and compare positions to prove the order of the elements.
 */
#include "templates/help_videos.h"

#include <gtest/gtest.h>

#include "http/context.h"
#include "templates/shell_parts.h"

namespace {

class HelpVideos : public ::testing::Test {
 protected:
  void SetUp() override { html::ResetHelpVideos(); }
  void TearDown() override { html::ResetHelpVideos(); }
};

TEST_F(HelpVideos, BuiltInRowsAndLookups) {
  auto all = html::AllHelpVideos();
  ASSERT_EQ(all.size(), 18u);
  // Byte order of the keys decides which rows come first and last, not the order in which they are
  // written in the catalogue.
  EXPECT_EQ(all.front().PageKey, "applicants");
  EXPECT_EQ(all.back().PageKey, "tribunal");
  EXPECT_EQ(html::HelpVideoID("nope"), "");
  EXPECT_EQ(html::HelpVideoTitle("nope"), "Help video");
  EXPECT_EQ(html::HelpVideoTitle("Properties"), "Help video");  // keys are case-sensitive
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "Managing tenants");
}

TEST_F(HelpVideos, SetReplacesAddsAndRefusesBadIDs) {
  // An empty title is stored as given and does not bring back the old one.
  EXPECT_TRUE(html::SetHelpVideo("tenants", "dQw4w9WgXcQ", ""));
  EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "");
  EXPECT_TRUE(html::SetHelpVideo("bank-cs", "", "New"));
  auto all = html::AllHelpVideos();
  ASSERT_EQ(all.size(), 19u);
  // "bank-cs" is a prefix of "bank-csv", so it sorts just before it and after "bank-connect":
  // index 3, behind "applicants", "arrears" and "bank-connect".
  EXPECT_EQ(all[2].PageKey, "bank-connect");
  EXPECT_EQ(all[3].PageKey, "bank-cs");
  // The first two fail on length (5 and 12); the other four have 11 characters and fail on a
  // character outside the accepted set.
  for (const char* bad : {"short", "dQw4w9WgXcQx", "dQw4w9WgXc\"", "javascript:", "dQw4w9WgX/Q", "dQw4w9WgX%3"}) {
    EXPECT_FALSE(html::SetHelpVideo("tenants", bad, "x")) << bad;
    EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  }
  EXPECT_TRUE(html::SetHelpVideo("tenants", "", "Off"));
  EXPECT_EQ(html::HelpVideoID("tenants"), "");
}

TEST_F(HelpVideos, ButtonOnlyForPagesWithAVideo) {
  http::RequestContext ctx;
  html::Html none;
  html::HelpVideoButton(none, ctx, "tenants");
  EXPECT_EQ(none.str(), "");
  html::Html unknown;
  html::HelpVideoButton(unknown, ctx, "no-such-page");
  EXPECT_EQ(unknown.str(), "");
  // The id uses every accepted kind of character, and the angle brackets in the title show whether
  // it is escaped.
  html::SetHelpVideo("tenants", "a_B-9a_B-9a", "Managing <tenants>");
  html::Html h;
  html::HelpVideoButton(h, ctx, "tenants");
  const std::string s = h.str();
  EXPECT_TRUE(s.starts_with("<div class=\"relative\" data-help-video=\"tenants\">")) << s;
  EXPECT_NE(s.find("data-video-id=\"a_B-9a_B-9a\""), std::string::npos);
  // The leading space keeps data-video-id= from matching.
  EXPECT_EQ(s.find(" id="), std::string::npos);
  EXPECT_EQ(s.find("<iframe"), std::string::npos);  // the player comes only when the panel opens
  // The title on the pill (from the small breakpoint up, "Help" below it) and on the panel's bar.
  EXPECT_NE(
      s.find("<span class=\"hidden sm:inline\">Managing &lt;tenants&gt;</span><span class=\"sm:hidden\">Help</span>"),
      std::string::npos);
  EXPECT_NE(s.find("<span class=\"truncate\">Managing &lt;tenants&gt;</span>"), std::string::npos);
  // The bar's close button is the same toggle as the pill.
  const size_t close = s.find(">Close</button>");
  ASSERT_NE(close, std::string::npos);
  // Searching backwards from the close button must find a later toggle than the first one; with a
  // single toggle both positions would be equal.
  EXPECT_NE(s.rfind("data-action=\"toggle-help-video\"", close), s.find("data-action=\"toggle-help-video\""));
  // 56.25% is 9/16, the height of a 16:9 player relative to its width.
  EXPECT_NE(s.find("style=\"padding-bottom:56.25%\""), std::string::npos);
}

// The "More videos" link names the operator's channel only where the deployment sets one.
TEST_F(HelpVideos, MoreVideosLinkOnlyWithAChannel) {
  http::RequestContext ctx;
  html::SetHelpVideo("properties", "dQw4w9WgXcQ", "Managing properties");
  // Renders afresh on each call, so each result shows the channel set at that moment.
  auto button = [&] {
    html::Html h;
    html::HelpVideoButton(h, ctx, "properties");
    return h.str();
  };
  html::SetHelpVideoChannel("");
  EXPECT_EQ(button().find("More videos"), std::string::npos);
  EXPECT_EQ(button().find("<a "), std::string::npos);
  html::SetHelpVideoChannel("https://www.youtube.com/@tallowbrook?sub=1&x=2");
  const std::string s = button();
  // Cleared before the assertions, because a failing ASSERT leaves the test at once and the
  // fixture does not reset the channel.
  html::SetHelpVideoChannel("");
  const size_t link = s.find("<a target=\"_blank\" rel=\"noopener\"");
  ASSERT_NE(link, std::string::npos) << s;
  EXPECT_NE(s.find("href=\"https://www.youtube.com/@tallowbrook?sub=1&amp;x=2\"", link), std::string::npos) << s;
  // In the panel's bar, before its close button.
  EXPECT_GT(link, s.find("help-video-panel"));
  EXPECT_LT(s.find("More videos</a>", link), s.find(">Close</button>"));
}
}  // namespace
