// The activity log pages on SQLite: filters, pages, labels, the owner's zone and owner isolation.
#include "handler/dashboard/activity.h"

#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "jurisdiction/config.h"

using namespace handler;

namespace {

// Overlapping matches count too, since the search resumes one character after each hit. The tests
// pass it the opening of a row's li tag to count the entries on a page.
size_t countOf(const std::string& s, const std::string& needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// An owner with one property and one tenancy on it. The property is made by the member
// initialiser, so its id exists by the time the constructor body inserts the tenancy that refers
// to it. Rows go straight into the tables, which lets a test choose each entry's time and owner.
struct Act : tenancytest::Fixture {
  std::string prop = property(), tenancyID = runtime::New();
  Act() {
    std::string tn = tenant("Ann Lee");
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, tenancy_type) VALUES "
        "($1, $2, $3, $4, '2026-01-01', 'fixed')",
        {tenancyID, owner, prop, tn});
  }
  // n activity rows one minute apart, the newest at `newest` (UTC text), numbered from 1 (oldest).
  void activity(const std::string& who, int n, const std::string& action, const std::string& tenancy,
                const std::string& property, const std::string& newest = "2026-02-28 01:00:00") {
    // Row i lies n - i minutes before `newest`: with n = 3 and 01:00, entry 1 is at 00:58 and
    // entry 3 at 01:00. An empty tenancy or property is stored as NULL, and the actor is the owner
    // itself.
    for (int i = 1; i <= n; ++i)
      t->ExecNoRLS(
          "INSERT INTO activity_log (id, owner_id, tenancy_id, property_id, action, summary, actor_owner_id, "
          "created_at) VALUES ($1, $2, NULLIF($3, ''), NULLIF($4, ''), $5, $6, $2, "
          "strftime('%Y-%m-%d %H:%M:%f', $7, '-' || $8 || ' minutes'))",
          {runtime::New(), who, tenancy, property, action, "entry " + std::to_string(i), newest, n - i});
  }
  // An empty `who` asks as the fixture's own owner; a test of isolation passes another owner's id.
  http::Response list(const std::string& query, const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, "GET", "/app/activity" + query);
    http::Response res;
    UIActivityList(h, req, res);
    return res;
  }
  // The handler is called directly, so the tenancy id is given both in the path and as the
  // request's `id` parameter.
  http::Response tab(const std::string& id, const std::string& who = "", const std::string& locale = "en") {
    auto req =
        tenancytest::request(who.empty() ? owner : who, "GET", "/app/tenancies/" + id + "/activity", {}, {{"id", id}});
    req.ctx.locale = locale;
    http::Response res;
    UITenancyActivity(h, req, res);
    return res;
  }
};

}  // namespace

// A filter left out leaves no gap in the numbering: without a property the actor takes $2, and
// with a malformed tenancy the property takes $1. The upper-case id comes back as a lower-case
// argument.
TEST(ActivityFilters, NumberedInOrderAndMalformedOnesLeftOut) {
  const std::string a = "AAAAAAAA-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  auto f = activityFilters(a, "", b);
  EXPECT_EQ(f.sql, " AND a.tenancy_id = $1::uuid AND a.actor_owner_id = $2::uuid");
  ASSERT_EQ(f.args.size(), 2u);
  EXPECT_EQ(f.args[0].Text(), "aaaaaaaa-0000-4000-8000-000000000001");
  auto g = activityFilters("abc", b, "");
  EXPECT_EQ(g.sql, " AND a.property_id = $1::uuid");
  EXPECT_TRUE(activityFilters("", "", "").sql.empty());
}

TEST(ActivityPage, EmptyCapsLabelsAndTheOwnersZone) {
  Act f;
  auto empty = f.list("");
  ASSERT_EQ(empty.status, 200);
  EXPECT_NE(empty.body.find("No communications recorded yet."), std::string::npos);
  // The owner's own name stands in the person filter even without agents.
  EXPECT_NE(empty.body.find("Any person"), std::string::npos);
  EXPECT_NE(empty.body.find("owner@example.com"), std::string::npos);

  // The 249 rows run back from 01:00 UTC with no tenancy; the bond row at 02:00 is the newest of
  // the 250 and the only one with a tenancy.
  f.activity(f.owner, 249, "property.update", "", f.prop);
  f.activity(f.owner, 1, "bond.lodge", f.tenancyID, "", "2026-02-28 02:00:00");
  auto res = f.list("");
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  EXPECT_EQ(countOf(b, "<li class=\"flex items-start"), 50u);
  // Newest first: the bond entry (02:00 UTC, 15:00 in New Zealand), labelled by its own key with a blue
  // marker, linking to its tenancy; older rows are on the next pages.
  EXPECT_NE(b.find("28 Feb 2026 15:00"), std::string::npos);
  EXPECT_NE(b.find("<span>bond.lodge</span>"), std::string::npos);
  EXPECT_LT(b.find("bond.lodge"), b.find("Property updated"));
  EXPECT_NE(b.find("text-blue-500"), std::string::npos);
  // The first page holds the bond row and entries 249 down to 201, so entry 200 opens the second.
  // The angle brackets make the search match a whole summary.
  EXPECT_EQ(b.find(">entry 200<"), std::string::npos);
  EXPECT_NE(b.find(">entry 201<"), std::string::npos);
  // Only the bond row has a tenancy to link to.
  EXPECT_EQ(countOf(b, "/rent-summary\""), 1u);
  EXPECT_NE(b.find("1 Main St, Napier"), std::string::npos);
  EXPECT_NE(b.find("by Owner owner@example.com"), std::string::npos);

  // A tenancy filter; a malformed one applies no filter and is carried on in the form.
  auto one = f.list("?tenancy_id=" + f.tenancyID + "&actor_id=" + f.owner);
  // The actor matches all 250 rows, so it is the tenancy that narrows the list to one.
  EXPECT_EQ(countOf(one.body, "<li class=\"flex items-start"), 1u);
  auto all = f.list("?tenancy_id=abc");
  EXPECT_EQ(countOf(all.body, "<li class=\"flex items-start"), 50u);
  EXPECT_NE(all.body.find("name=\"tenancy_id\" value=\"abc\""), std::string::npos);

  // The older pages by their links, the filter kept: every entry once, newest first, and no link
  // past the last; a cursor that is not one reads the newest page.
  std::vector<std::string> seen;
  std::vector<size_t> pages;
  std::string query = "?tenancy_id=abc";
  // The guard ends the walk if a page keeps offering a next link; five rounds are expected.
  for (int guard = 0; !query.empty() && guard < 20; ++guard) {
    const std::string page = f.list(query).body;
    pages.push_back(countOf(page, "<li class=\"flex items-start"));
    for (size_t at = page.find(">entry "); at != std::string::npos; at = page.find(">entry ", at + 1))
      seen.push_back(page.substr(at + 1, page.find('<', at) - at - 1));
    query.clear();
    if (size_t rel = page.find("rel=\"next\""); rel != std::string::npos) {
      // 19 is the length of the searched text, so the query begins at its question mark. The
      // link's escaped ampersands are then turned back, or the parameters after the first would be
      // misnamed.
      const size_t href = page.rfind("href=\"/app/activity", rel) + 19;
      query = page.substr(href, page.find('"', href) - href);
      for (size_t amp; (amp = query.find("&amp;")) != std::string::npos;) query.replace(amp, 5, "&");
      EXPECT_NE(query.find("tenancy_id=abc"), std::string::npos) << query;
    }
  }
  // 250 entries fill five pages exactly, so a next link on the full fifth page would show up here
  // as a sixth count.
  EXPECT_EQ(pages, (std::vector<size_t>{50, 50, 50, 50, 50}));
  ASSERT_EQ(seen.size(), 250u);
  // The first entry seen is the bond row, itself summarised "entry 1", so the property entries
  // start at index 1 with 249 and end with their own entry 1.
  EXPECT_EQ(seen[1], "entry 249");
  EXPECT_EQ(seen.back(), "entry 1");
  EXPECT_EQ(countOf(f.list("?before=nonsense").body, "<li class=\"flex items-start"), 50u);
}

TEST(ActivityPage, AnotherOwnerSeesNothingOfTheFirst) {
  Act f;
  f.activity(f.owner, 3, "property.create", f.tenancyID, f.prop);
  f.t->ExecNoRLS("INSERT INTO crm_log (id, owner_id, tenancy_id, entry_type, body) VALUES ($1, $2, $3, 'note', 'hi')",
                 {runtime::New(), f.owner, f.tenancyID});
  std::string other = f.t.AddOwner("other@example.com");
  // The first owner's tenancy id is well formed, so it applies as a filter and the list is merely
  // empty, whereas the tenancy's own tab answers 404.
  auto res = f.list("?tenancy_id=" + f.tenancyID, other);
  ASSERT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("No communications recorded yet."), std::string::npos);
  EXPECT_EQ(res.body.find("owner@example.com"), std::string::npos);
  EXPECT_EQ(f.tab(f.tenancyID, other).status, 404);
}

TEST(TenancyActivity, MergesTheLogsNewestHundredAndRefusesStrangers) {
  Act f;
  EXPECT_EQ(f.tab("abc").status, 404);
  EXPECT_EQ(f.tab(runtime::New()).status, 404);
  auto empty = f.tab(f.tenancyID);
  ASSERT_EQ(empty.status, 200);
  EXPECT_NE(empty.body.find("No communications logged yet."), std::string::npos);
  EXPECT_NE(empty.body.find("+ Add communication"), std::string::npos);

  f.activity(f.owner, 80, "tenancy.update", f.tenancyID, f.prop);
  // Calls 0 to 39 run from 03:00 back to 02:21, all later than the 80 updates, which end at 01:00.
  for (int i = 0; i < 40; ++i)
    f.t->ExecNoRLS(
        "INSERT INTO crm_log (id, owner_id, tenancy_id, entry_type, body, logged_at) VALUES ($1, $2, $3, "
        "'bond', 'call ' || $4, strftime('%Y-%m-%d %H:%M:%f', '2026-02-28 03:00:00', '-' || $4 || ' minutes'))",
        {runtime::New(), f.owner, f.tenancyID, i});
  f.activity(f.owner, 1, "tenancy.create", f.tenancyID, f.prop, "2026-02-28 04:00:00");
  // The new row's summary would otherwise be "entry 1"; its own text lets the order check below
  // find it.
  f.t->ExecNoRLS("UPDATE activity_log SET summary = 'Created tenancy' WHERE action = 'tenancy.create'");
  auto res = f.tab(f.tenancyID);
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  // One creation, 40 calls and the 59 newest updates (entries 80 to 22) make the hundred.
  EXPECT_EQ(countOf(b, "<li class=\"flex items-start"), 100u);
  EXPECT_NE(b.find("Ann Lee"), std::string::npos);
  EXPECT_NE(b.find("<span>bond</span>"), std::string::npos);
  EXPECT_NE(b.find("Created tenancy"), std::string::npos);
  EXPECT_NE(b.find("Tenancy updated"), std::string::npos);
  EXPECT_NE(b.find("28 Feb 2026 17:00"), std::string::npos);  // 04:00 UTC in New Zealand
  // The activity row at 04:00 comes before the newest call at 03:00, so the two logs are ordered
  // together by time.
  EXPECT_LT(b.find("Created tenancy"), b.find("call 0"));
  // 121 entries: the oldest 21 activity rows fall off.
  EXPECT_EQ(b.find(">entry 21<"), std::string::npos);
  EXPECT_NE(b.find(">entry 22<"), std::string::npos);
}

#include "handler/dashboard/activity_days_cases.h"

TEST(ActivityPage, ADayOfTheOwnersZoneAtATime) {
  // The plain fixture, as Act would already have given the owner a property, while the day cases
  // count on an owner with none.
  tenancytest::Fixture f;
  activitydaystest::RunDays(f.h, f.clock, f.owner, f.t.AddOwner("other@example.com"));
}
