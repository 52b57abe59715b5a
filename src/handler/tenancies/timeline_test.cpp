/*
 * Checks the timeline page by creating tenancies through createTenancyTx, calling the handler
 * directly and searching the HTML it returns. The fixture's clock stands at 1 March 2026 in New
 * Zealand, and the expected dates are worked out by hand from each property's rules. The tenancies
 * are made as drafts, so the page holds no automatic reminders and the events can be counted
 * exactly. Further sources are inserted by SQL where a test needs them.
 */
#include "handler/tenancies/timeline.h"

#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"

using namespace handler;

namespace {
struct TL : tenancytest::Fixture {
  // A weekly rent of 0 creates no rent row, which is how a test gets a page without calculated
  // dates.
  std::string make(const std::string& prop, const std::string& start, int weekly = 50000) {
    TenancyParams p;
    p.PropertyID = prop;
    p.TenantID = tenant("Ann");
    p.StartDate = start;
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = weekly;
    std::string id;
    t->WithOwner(owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Draft, clock); });
    return id;
  }
  // An empty `who` asks as the fixture's owner; another owner's id requests the same page as that
  // account.
  http::Response page(const std::string& id, const std::string& who = "") {
    auto req =
        tenancytest::request(who.empty() ? owner : who, "GET", "/app/tenancies/" + id + "/timeline", {}, {{"id", id}});
    http::Response res;
    UITenancyTimeline(h, req, res);
    return res;
  }
};
}  // namespace

TEST(Timeline, PlainTenancyHasFourEvents) {
  TL f;
  std::string id = f.make(f.property(), "2025-03-01");  // a draft: no reminders
  auto res = f.page(id);
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  // The four are the rent set, the tenancy's start, the next review and the notice deadline.
  EXPECT_NE(b.find("Events:</span> <span class=\"font-medium\">4<"), std::string::npos) << b;
  EXPECT_EQ(b.find("End:"), std::string::npos);
  EXPECT_NE(b.find("Rent set to $500/wk"), std::string::npos);
  EXPECT_NE(b.find("Rent review eligible (12 months from last change)"), std::string::npos);
  EXPECT_NE(b.find("Last day for the tenant to receive a rent increase notice (60 days required)"), std::string::npos);
  // In date order: the deadline (31/12/2025, 305 days on) before the review (01/03/2026).
  EXPECT_LT(b.find("31/12/2025"), b.find("01/03/2026"));
  // Today (1 March 2026 in New Zealand) is ringed.
  EXPECT_NE(b.find("ring-2 ring-indigo-400"), std::string::npos);
}

TEST(Timeline, CalculatedDatesFollowThePropertysRules) {
  TL f;
  struct Case {
    const char* country;
    const char* state;
    const char* review;
    const char* deadline;
  } cases[] = {
      {"AU", "WA", "01/03/2026", "31/12/2025"},  // once every 12 months since 29 July 2024
      {"AU", "NT", "01/09/2025", "02/08/2025"},
      {"AU", "ACT", "01/03/2026", "04/01/2026"},
  };
  // Each case gets its own property, so no rent row of an earlier case moves the dates. For NT,
  // six months from 2025-03-01 is 2025-09-01, and 30 days before that is 2025-08-02.
  for (const auto& c : cases) {
    std::string id = f.make(f.property(f.owner, "1 Main St", c.country, c.state), "2025-03-01");
    auto b = f.page(id).body;
    EXPECT_NE(b.find(c.review), std::string::npos) << c.state;
    EXPECT_NE(b.find(c.deadline), std::string::npos) << c.state;
  }
  // A rent row on 29 February: review on 28 February next year, deadline 60 days before it.
  std::string id = f.make(f.property(), "2024-02-29");
  // 2025 has no 29 February, so the review falls back to the 28th instead of running over into
  // March.
  auto b = f.page(id).body;
  EXPECT_NE(b.find("28/02/2025"), std::string::npos);
  EXPECT_NE(b.find("30/12/2024"), std::string::npos);
}

TEST(Timeline, SourcesAndRefusals) {
  TL f;
  std::string id = f.make(f.property(), "2026-01-01", 0);
  f.t->ExecNoRLS(
      "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date, completed) VALUES "
      "($1, $3, $4, 'Check smoke alarms', '2026-02-01', 1), ($2, $3, $4, 'Call Ann', '2026-04-01', 0)",
      {runtime::New(), runtime::New(), f.owner, id});
  // Only one date is set; the columns left NULL must give no event, which the "Bond received"
  // check below confirms.
  f.t->ExecNoRLS(
      "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id, keys_handed_at) VALUES ($1, $2, $3, '2026-01-02')",
      {runtime::New(), f.owner, id});
  // No case type is given, so the "rent_arrears" expected below is the column's default.
  f.t->ExecNoRLS("INSERT INTO tribunal_cases (id, owner_id, tenancy_id, filed_at) VALUES ($1, $2, $3, '2026-02-10')",
                 {runtime::New(), f.owner, id});
  f.t->ExecNoRLS(
      "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status) "
      "SELECT $1, owner_id, property_id, id, '2026-02-20', 'routine', 'completed' FROM tenancies WHERE id = $2",
      {runtime::New(), id});
  auto b = f.page(id).body;
  EXPECT_NE(b.find("Reminder (done)"), std::string::npos);
  EXPECT_NE(b.find("line-through\">Check smoke alarms"), std::string::npos);
  EXPECT_NE(b.find("Keys handed over"), std::string::npos);
  EXPECT_EQ(b.find("Bond received"), std::string::npos);
  EXPECT_NE(b.find("Tribunal case filed (rent_arrears)"), std::string::npos);
  EXPECT_EQ(b.find("Tribunal hearing"), std::string::npos);
  EXPECT_NE(b.find("Routine inspection (completed)"), std::string::npos);
  EXPECT_EQ(b.find("Rent review eligible"), std::string::npos);  // no rent row

  // Three ways to a 404: an id that is not well formed, a well-formed id without a row, and an
  // existing tenancy asked for by another owner.
  EXPECT_EQ(f.page("abc").status, 404);
  EXPECT_EQ(f.page(runtime::New()).status, 404);
  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_EQ(f.page(id, other).status, 404);
}
