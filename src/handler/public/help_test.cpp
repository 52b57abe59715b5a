/*
 * Calls the help, feedback, contact and arrears-guide handlers directly, with no router, and
 * checks the status and the HTML they return. Each test has its own database, and a request counts
 * as signed in when its context carries an owner id. The guide tests first create an owner and,
 * for an Australian state, post the property form, because the guide takes its law from the
 * account's properties. The help-video catalogue lives outside the database and is shared by the
 * process, so the test that changes it resets it before and after.
 */
#include "handler/public/help.h"
#include "handler/properties/properties.h"
#include "handler/public/feedback.h"
#include "handler/public/support.h"
#include "jurisdiction/config.h"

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

  // The body decides the method: an empty one makes a GET, anything else a form POST. An empty
  // ownerID stands for a visitor who has not signed in.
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
  // Starts from the built-in rows, whatever ran earlier in this process.
  html::ResetHelpVideos();
  db->WithAdmin([&](store::Querier& q) {
    // Four different cases: a built-in page given a new video, an empty id, a page key of its own,
    // and an id that is not in the form of a YouTube id.
    q.Exec(
        "INSERT INTO help_videos (page_key, label, youtube_id) VALUES ('tenants', 'Tenants 101', 'dQw4w9WgXcQ'), "
        "('properties', 'Off', ''), ('new-page', 'New', 'abcdefghijk'), ('bad', 'Bad', 'javascript:x')");
  });
  handler::InitHelpVideosFromDB(h);
  EXPECT_EQ(html::HelpVideoID("tenants"), "dQw4w9WgXcQ");
  EXPECT_EQ(html::HelpVideoTitle("tenants"), "Tenants 101");
  // An empty id is accepted, unlike a malformed one: the row's label has taken effect.
  EXPECT_EQ(html::HelpVideoTitle("properties"), "Off");
  EXPECT_EQ(html::HelpVideoID("new-page"), "abcdefghijk");
  EXPECT_EQ(html::HelpVideoTitle("bad"), "Help video");  // refused id: row not applied
  // The table has no row for this page, so its built-in title stays.
  EXPECT_EQ(html::HelpVideoTitle("arrears"), "Understanding arrears");
  html::ResetHelpVideos();
}

}  // namespace

namespace {

// The guide of an owner in a state: the owner adds a property there through its form (an owner
// with none is in New Zealand), and the guide follows the account, never the request.
struct GuideOwners {
  storetest::TestDB db;
  handler::Handler h;
  int made = 0;
  GuideOwners() { h.DB = &db.db(); }
  // Returns a new owner on each call; made keeps the addresses apart (g1@, g2@ and so on). With
  // nullptr or "NZ" the owner gets no property.
  std::string in(const char* code) {
    const std::string owner = db.AddOwner("g" + std::to_string(++made) + "@example.nz");
    // The null check has to come first, since a string_view must not be built from a null pointer.
    if (code && std::string_view(code) != "NZ") {
      http::Request req;
      req.method = "POST";
      req.ctx.ownerID = owner;
      req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
      req.body = "address_line1=1+Main+St&city=Town&postcode=3000&country=AU&state=" + std::string(code);
      http::Response res;
      handler::UIPropertyCreate(h, req, res);
      // If the property were refused the owner would stay under New Zealand's law and later checks
      // would mislead, so the form's answer is checked here and its body printed.
      EXPECT_EQ(res.status, 303) << res.body;
    }
    return owner;
  }
  // Makes a new owner each time, so two calls with the same code share no data.
  std::string page(const char* code) {
    http::Request req;
    req.method = "GET";
    req.ctx.ownerID = in(code);
    req.ctx.locale = "en";
    http::Response res;
    handler::UIArrearsGuide(h, req, res);
    EXPECT_EQ(res.status, 200);
    return res.body;
  }
};

TEST(ArrearsGuide, FiveStepsInNewZealandFourElsewhere) {
  GuideOwners o;
  auto page = [&](const char* code) { return o.page(code); };
  auto steps = [](const std::string& body) {
    size_t n = 0;
    // Counts each occurrence of the text in the page, going on one character after the last match.
    // The expected 5 and 4 hold only while a step contains "arrears-step" exactly once and nothing
    // else contains it.
    for (size_t at = body.find("arrears-step"); at != std::string::npos; at = body.find("arrears-step", at + 1)) ++n;
    return n;
  };
  // The cast gives both entries the type const char*; a bare nullptr beside "NZ" would leave the
  // loop's list without one common type. The null case is an owner with no stated country, who
  // must get the same guide.
  for (const char* nz : {"NZ", static_cast<const char*>(nullptr)}) {
    const std::string body = page(nz);
    EXPECT_EQ(steps(body), 5u);
    EXPECT_NE(body.find("href=\"https://www.tenancy.govt.nz/\""), std::string::npos);
    EXPECT_NE(body.find("/app/templates/overdue-informal/fill?extra_date=20"), std::string::npos);
    EXPECT_NE(body.find("href=\"https://www.tenancy.govt.nz/disputes/tribunal/\""), std::string::npos);
  }
  for (const char* au : {"VIC", "NSW", "QLD"}) {
    const std::string body = page(au);
    EXPECT_EQ(steps(body), 4u) << au;
    EXPECT_NE(body.find("</strong> your state tenancy authority or a lawyer.</div>"), std::string::npos) << au;
    EXPECT_EQ(body.find("/app/tribunal"), std::string::npos) << au;
  }
}

// Periods, sections and tribunals come from the jurisdiction's rules: New Zealand's notice period
// and its rule for rent late on separate occasions; a state's own notice period, sections and
// tribunal, and none of New Zealand's sections or its overdue-notice tracker.
TEST(ArrearsGuide, DeadlinesFromTheJurisdictionRules) {
  GuideOwners o;
  auto page = [&](const char* code) { return o.page(code); };
  const auto& nz = jurisdiction::GetByCode("NZ");
  const std::string n = page("NZ");
  // The notice period comes from the same rules the page reads, so changing it there keeps this
  // check valid. The 5 days, 3 occasions, 90 days and 28 days below are written out and need
  // changing here by hand.
  EXPECT_NE(n.find("Issue a " + std::to_string(nz.RentArrearsNoticeDays) + "-day notice to remedy (s56 RTA)"),
            std::string::npos);
  EXPECT_NE(n.find("common steps under the Residential Tenancies Act 1986. If you are unsure, contact</strong>"),
            std::string::npos);
  EXPECT_NE(n.find("When rent is 5 or more working days late on 3 separate occasions within 90 days, and you gave a "
                   "notice each time, s55(1)(aa) lets you apply"),
            std::string::npos);
  EXPECT_NE(n.find("After the 3rd s55(1)(aa) notice, apply to the Tribunal within 28 days"), std::string::npos);
  EXPECT_NE(n.find("Overdue notice tracker"), std::string::npos);

  const auto& qld = jurisdiction::GetByCode("QLD");
  const std::string q = page("QLD");
  EXPECT_NE(q.find("Issue a " + std::to_string(qld.RentArrearsNoticeDays) + "-day notice to remedy unpaid rent"),
            std::string::npos);
  // Section, tribunal and Act are compared with the configuration's own texts, so this checks that
  // the page uses them and not how they are worded.
  EXPECT_NE(q.find(qld.NoticeTexts().ArrearsLegRef), std::string::npos);
  EXPECT_NE(q.find(qld.TribunalName), std::string::npos);
  EXPECT_NE(q.find(qld.PrimaryLegislation), std::string::npos);
  // Queensland gives 7 days to remedy unpaid rent and 7 for another breach (Form 11): one entry.
  EXPECT_NE(q.find("Notice to remedy (rent arrears or breach)"), std::string::npos);
  EXPECT_EQ(q.find("Notice to remedy a breach"), std::string::npos);
  // These searches cover the whole page, so New Zealand's sections or the year 1986 may not appear
  // in any part of an Australian guide, menus included.
  for (const std::string& au : {q, page("VIC")}) {
    EXPECT_EQ(au.find("s56"), std::string::npos);
    EXPECT_EQ(au.find("section 56"), std::string::npos);
    EXPECT_EQ(au.find("s55"), std::string::npos);
    EXPECT_EQ(au.find("Overdue notice tracker"), std::string::npos);
    EXPECT_EQ(au.find("1986"), std::string::npos);
  }
  // Written out in full, unlike the Queensland checks, so a wrong section in Victoria's rules
  // fails here.
  EXPECT_NE(page("VIC").find("section 91ZM of the Residential Tenancies Act 1997"), std::string::npos);
}

}  // namespace
