#include "handler/public/help.h"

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

  void notify(const char* title, const char* created, const char* read) {
    db->WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO notifications (id, owner_id, title, created_at, read_at) VALUES ($1, $2, $3, $4, $5)",
             {runtime::New(), owner, title, created, read ? store::Arg(read) : store::Arg(nullptr)});
    });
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
  res = call(handler::UIFeedbackList, owner);
  EXPECT_NE(res.body.find("This page is not available yet."), std::string::npos);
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

TEST_F(Help, BugReportRefusesEmptyAndSaysItCannotKeepReports) {
  EXPECT_EQ(call(handler::UIBugReport, owner, "description=+%0A&url=x").status, 400);
  auto res = call(handler::UIBugReport, owner, "description=It+broke&url=x");
  EXPECT_EQ(res.status, 503);
}

TEST_F(Help, NotificationCountAndPanel) {
  EXPECT_EQ(call(handler::UINotificationsCount, owner).body, "<span class=\"notif-badge\"></span>");
  notify("Old read", "2026-01-01 10:00:00", "2026-01-02 10:00:00");
  notify("Unread older", "2026-01-03 10:00:00", nullptr);
  notify("Unread newer <b>", "2026-01-05 10:00:00", nullptr);
  notify("Read newest", "2026-01-06 10:00:00", "2026-01-06 11:00:00");
  std::string badge = call(handler::UINotificationsCount, owner).body;
  EXPECT_NE(badge.find("bg-red-500 rounded-full\">2</span>"), std::string::npos) << badge;
  EXPECT_EQ(call(handler::UINotificationsCount, owner, "", "someone").body, "<span class=\"notif-badge\"></span>");

  std::string panel = call(handler::UINotificationsPanel, owner).body;
  size_t a = panel.find("Unread newer &lt;b&gt;"), b = panel.find("Unread older"), c = panel.find("Read newest"),
         d = panel.find("Old read");
  ASSERT_NE(d, std::string::npos) << panel;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_EQ(call(handler::UINotificationsPanel, "").status, 401);
}

}  // namespace
