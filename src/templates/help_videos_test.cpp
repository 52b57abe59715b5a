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
  EXPECT_EQ(all.front().PageKey, "applicants");
  EXPECT_EQ(all.back().PageKey, "tribunal");
  EXPECT_EQ(html::HelpVideoID("nope"), "");
  EXPECT_EQ(html::HelpVideoTitle("nope"), "Help video");
  EXPECT_EQ(html::HelpVideoTitle("Properties"), "Help video");  // keys are case-sensitive
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "Managing tenants");
}

TEST_F(HelpVideos, SetReplacesAddsAndRefusesBadIDs) {
  EXPECT_TRUE(html::SetHelpVideo("tenants", "dQw4w9WgXcQ", ""));
  EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "");
  EXPECT_TRUE(html::SetHelpVideo("bank-cs", "", "New"));
  auto all = html::AllHelpVideos();
  ASSERT_EQ(all.size(), 19u);
  EXPECT_EQ(all[2].PageKey, "bank-connect");
  EXPECT_EQ(all[3].PageKey, "bank-cs");
  for (const char* bad : {"short", "dQw4w9WgXcQx", "dQw4w9WgXc\"", "javascript:", "dQw4w9WgX/Q", "dQw4w9WgX%3"}) {
    EXPECT_FALSE(html::SetHelpVideo("tenants", bad, "x")) << bad;
    EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  }
  EXPECT_TRUE(html::SetHelpVideo("tenants", "", "Off"));
  EXPECT_EQ(html::HelpVideoID("tenants"), "");
}

TEST_F(HelpVideos, ButtonOnlyForPagesWithAVideo) {
  html::Html none;
  html::HelpVideoButton(none, "tenants");
  EXPECT_EQ(none.str(), "");
  html::SetHelpVideo("tenants", "a_B-9a_B-9a", "Managing <tenants>");
  html::Html h;
  html::HelpVideoButton(h, "tenants");
  EXPECT_NE(h.str().find("data-video-id=\"a_B-9a_B-9a\""), std::string::npos);
  EXPECT_NE(h.str().find("Managing &lt;tenants&gt;"), std::string::npos);
}

}  // namespace
