#include "handler/public/help.h"
#include "handler/public/feedback.h"
#include "handler/public/support.h"

#include <gtest/gtest.h>

#include "runtime/ids.h"
#include "store/testing/testdb.h"
#include "templates/help_videos.h"

namespace {

class Help : public ::testing::Test {
 protected:
  Help() {
    h.DB = &db.db();
    owner = db.AddOwner("owner@example.nz");
  }

  http::Response call(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& ownerID,
                      const std::string& body = "", const std::string& acting = "") {
    http::Request req;
    req.method = body.empty() ? "GET" : "POST";
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = body;
    req.ctx.ownerID = ownerID;
    req.ctx.actingAsUser = acting;
    http::Response res;
    fn(h, req, res);
    return res;
  }

  storetest::TestDB db;
  handler::Handler h;
  std::string owner;
};

TEST_F(Help, PagesNeedASignedInOwner) {
  for (auto fn : {handler::UIHelpPage, handler::UIFeedbackList, handler::UIContactPage}) {
    auto res = call(fn, "");
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.headers.Get("Location"), "/login");
  }
  auto res = call(handler::UIHelpPage, owner);
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("id=\"howto-first-steps\""), std::string::npos);
  EXPECT_EQ(res.body.find("id=\"howto-activity-howto\""), std::string::npos);
  res = call(handler::UIContactPage, owner);
  EXPECT_NE(res.body.find("Contact Support"), std::string::npos);
  EXPECT_EQ(res.body.find("stored securely"), std::string::npos);
}

TEST_F(Help, HelpVideosFromTheDatabaseOverlayTheBuiltInRows) {
  html::ResetHelpVideos();
  db->WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO help_videos (page_key, label, youtube_id) VALUES ('tenants', 'Tenants 101', 'dQw4w9WgXcQ'), "
           "('properties', 'Off', ''), ('new-page', 'New', 'abcdefghijk'), ('bad', 'Bad', 'javascript:x')");
  });
  handler::InitHelpVideosFromDB(h);
  EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "Tenants 101");
  EXPECT_EQ(html::HelpVideoTitle("properties"), "Off");
  EXPECT_EQ(html::HelpVideoID("new-page"), "abcdefghijk");
  EXPECT_EQ(html::HelpVideoTitle("bad"), "Help video");  // refused id: row not applied
  EXPECT_EQ(html::HelpVideoTitle("arrears"), "Understanding arrears");
  html::ResetHelpVideos();
}

}  // namespace
