/*
 * Runs the two badge handlers against a test database and checks the HTML they return. The fixture
 * holds a fake clock at noon on 1 March 2026 and two owners. Each test inserts rows with
 * maintenance() or share() and then calls a handler directly through get(), without routing or
 * login. Rows of the second owner sit beside the first owner's, so a count that ignored the owner
 * would give a wrong number.
 */
#include "handler/badges.h"

#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using namespace std::chrono;

class Badges : public ::testing::Test {
 protected:
  Badges() : clock(sys_days{2026y / March / 1} + 12h) {
    h.DB = &db.db();
    h.Clock = &clock;
    owner = db.AddOwner("owner@example.nz");
    other = db.AddOwner("other@example.nz");
  }

  // An empty ownerID makes a request without an owner. The status is checked on each call because
  // a badge with nothing to show is still a 200.
  std::string get(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& ownerID,
                  const std::string& actingAs = "") {
    http::Request req;
    req.method = "GET";
    req.ctx.ownerID = ownerID;
    req.ctx.actingAsUser = actingAs;
    http::Response res;
    fn(h, req, res);
    EXPECT_EQ(res.status, 200);
    return res.body;
  }

  void maintenance(const std::string& ownerID, const char* status, int n = 1) {
    db->WithAdmin([&](store::Querier& q) {
      for (int i = 0; i < n; ++i)
        q.Exec(
            "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status) VALUES ($1, $2, $3, 'Leak', $4)",
            {runtime::New(), ownerID, runtime::New(), status});
    });
  }

  // A nullptr for viewed or revoked is bound as SQL NULL, which is how an unviewed or unrevoked
  // share is stored.
  void share(const std::string& ownerID, const char* expires, const char* viewed = nullptr,
             const char* revoked = nullptr, const char* initiatedBy = "tenant") {
    db->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, share_token, owner_id, expires_at, "
          "first_viewed_at, revoked_at, initiated_by) VALUES ($1, $2, 'a@b.nz', $3, $4, $5, $6, $7, $8)",
          {runtime::New(), runtime::New(), runtime::New(), ownerID, expires,
           viewed ? store::Arg(viewed) : store::Arg(nullptr), revoked ? store::Arg(revoked) : store::Arg(nullptr),
           store::Arg(initiatedBy)});
    });
  }

  // h points into db and clock. Members are destroyed in reverse order, so declaring h after them
  // keeps both alive as long as h.
  storetest::TestDB db;
  runtime::FakeClock clock;
  handler::Handler h;
  std::string owner, other;
};

TEST_F(Badges, MaintenanceCountsReportedRequestsOfTheOwner) {
  EXPECT_EQ(get(handler::UIMaintenanceBadge, owner), "<span id=\"maintenance-badge\"></span>");
  maintenance(owner, "reported", 2);
  maintenance(owner, "assigned");
  maintenance(other, "reported");
  std::string b = get(handler::UIMaintenanceBadge, owner);
  // Four rows exist by now; the assigned one and the other owner's are left out, which gives 2.
  EXPECT_NE(b.find("bg-amber-700 rounded-full\">2</span>"), std::string::npos) << b;
  EXPECT_EQ(b.find("hx-"), std::string::npos);
  EXPECT_EQ(get(handler::UIMaintenanceBadge, ""), "<span id=\"maintenance-badge\"></span>");
  // 2 + 98 = 100 reported requests, past the two digits the badge shows.
  maintenance(owner, "reported", 98);
  EXPECT_NE(get(handler::UIMaintenanceBadge, owner).find(">99+</span>"), std::string::npos);
}

TEST_F(Badges, ApplicantsCountOpenSharesOnly) {
  share(owner, "2026-03-08 00:00:00");                                // counts
  // One second before the fixture's noon, so the time of day decides and not just the date.
  share(owner, "2026-03-01 11:59:59");                                // expired
  share(owner, "2026-03-08 00:00:00", "2026-03-01 09:00:00");         // viewed
  share(owner, "2026-03-08 00:00:00", nullptr, "2026-02-01");         // revoked
  share(other, "2026-03-08 00:00:00");                                // another account's
  share(owner, "2026-03-08 00:00:00", nullptr, nullptr, "landlord");  // asked for, not yet shared
  std::string b = get(handler::UIApplicantBadgeCount, owner);
  EXPECT_NE(b.find("<span id=\"applicant-badge\" class=\"ml-auto"), std::string::npos) << b;
  EXPECT_NE(b.find("bg-red-700 rounded-full\">1</span>"), std::string::npos) << b;
  // While acting for another account the badge stays empty.
  EXPECT_EQ(get(handler::UIApplicantBadgeCount, owner, "someone"), "<span id=\"applicant-badge\"></span>");
}

}  // namespace
