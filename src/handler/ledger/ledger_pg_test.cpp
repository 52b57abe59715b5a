// The rent ledger on PostgreSQL with row-level security, as the application role: the loader, the
// overview, the rent summary and CSV and the rent schedule API for one owner, nothing for another.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "handler/activity.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/rent_schedule_cases.h"
#include "handler/portals/plan_reads_testing.h"
#include "handler/tenancies/rent_increase.h"
#include "handler/tenancies/summary.h"
#include "http/url.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "tenancy/recent_activity.h"

namespace handler {
namespace {

// 2024-04-01 13:00 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 4 / 1};
// Owner A gets all the seeded rows. Owner B gets none, so whatever B is shown of the property or
// tenancy would have crossed the owner boundary.
const std::string kLedgerPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kLedgerPgB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// One seeded tenancy behind a ready Handler. The handler points into this object's own members, so
// a PG must stay where it was built.
struct PG {
  runtime::FakeClock clock{kNow};
  // Declared after the clock whose address it is given, so it is destroyed before that clock.
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  std::string prop = runtime::New(), ann = runtime::New(), tenancy = runtime::New();

  PG() {
    db = pgtest::OpenWithTwoOwners("ledger", kLedgerPgA, kLedgerPgB, &clock);
    db->WithOwner(kLedgerPgA, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
          {prop, kLedgerPgA});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {ann, kLedgerPgA});
      // NOW() is the database server's time, not the fake clock's; the start date is a literal, so
      // the expected figures do not move with the day of the run.
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, '2024-03-04', NOW())",
          {tenancy, kLedgerPgA, prop, ann});
      moneyseed::rent(q, kLedgerPgA, prop, "2024-03-04", 50000);
      // Against 500 a week from 4 March: the first week is paid on its day, the second a day late,
      // and the third in two parts (300, then 200 a day later). The week of 25 March stays unpaid,
      // and the last row is a refund of 70.
      for (auto [date, cents] : {std::pair{"2024-03-04", 50000},
                                 {"2024-03-12", 50000},
                                 {"2024-03-18", 30000},
                                 {"2024-03-19", 20000},
                                 {"2024-03-28", -7000}})
        moneyseed::payment(q, kLedgerPgA, tenancy, date, cents, "rent");
    });
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Calls the handler function directly, with no routing or sign-in: the path is a dummy, so path
  // parameters must be passed in params, and the owner is whatever the caller names. No
  // Content-Type is set, so a form post has to build its own request.
  http::Response call(Fn fn, const std::string& owner, const std::string& method,
                      std::vector<std::pair<const char*, std::string>> params, const std::string& body = "") {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.body = body;
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
};

}  // namespace

TEST(LedgerOnPostgres, OneOwnersLedgerAndScheduleOnly) {
  PG f;
  auto d = loadRentSummaryData(f.h, kLedgerPgA, f.tenancy);
  // Four weeks due by 25 March make 2,000, less 1,500 paid, which leaves 500. The week starting
  // today, 1 April, is not owed yet, and the refund does not raise the debt to 570.
  EXPECT_EQ(d.Stats.TotalArrearsCents, 50000);
  // Counted from the oldest unpaid due date: 25 March to 1 April.
  EXPECT_EQ(d.Stats.DaysInArrears, 7);
  // The weeks of 4, 11 and 18 March. The second was paid, and the third completed, one day after
  // it fell due, so a day's delay still counts as on time.
  EXPECT_EQ(d.Stats.OnTimeCount, 3);
  auto overview = f.call(UITenancySummary, kLedgerPgA, "GET", {{"id", f.tenancy}});
  ASSERT_EQ(overview.status, 200) << overview.body;
  EXPECT_NE(overview.body.find("In Arrears"), std::string::npos);
  // The payments' total and the last one's date; the refund of 28 March is neither.
  EXPECT_NE(overview.body.find(">$1,500</p>"), std::string::npos);
  EXPECT_NE(overview.body.find("19/03/2024"), std::string::npos);
  EXPECT_EQ(overview.body.find("28/03/2024"), std::string::npos);
  EXPECT_EQ(f.call(UITenancyRentSummary, kLedgerPgA, "GET", {{"id", f.tenancy}}).status, 200);
  // The unpaid week still gets a row, with its due date and amount filled and the payment columns
  // empty.
  EXPECT_NE(f.call(UITenancyRentSummaryCSV, kLedgerPgA, "GET", {{"id", f.tenancy}}).body.find("2024-03-25,500.00,,,"),
            std::string::npos);
  // 1 July is ahead of the fixture's clock, so the row is accepted without the confirmation a past
  // date asks for.
  auto added = f.call(CreateRentScheduleEntry, kLedgerPgA, "POST", {{"propertyID", f.prop}},
                      R"({"effective_date":"2024-07-01","weekly_rent_cents":55000})");
  EXPECT_EQ(added.status, 201) << added.body;
  // The same date with another amount is refused: a property's date identifies the row, and a
  // second post does not overwrite the first.
  EXPECT_EQ(f.call(CreateRentScheduleEntry, kLedgerPgA, "POST", {{"propertyID", f.prop}},
                   R"({"effective_date":"2024-07-01","weekly_rent_cents":1})")
                .status,
            409);
  EXPECT_EQ(f.call(GetEffectiveRent, kLedgerPgA, "GET", {{"propertyID", f.prop}}).status, 200);

  auto wizard = f.call(UIRentIncreaseWizard, kLedgerPgA, "GET", {{"id", f.tenancy}});
  ASSERT_EQ(wizard.status, 200) << wizard.body;
  EXPECT_NE(wizard.body.find("2025-07-01"), std::string::npos) << "the last change (the new row) plus twelve months";
  {
    // Built by hand because the form body needs its Content-Type. 450 is below the 500 in force on
    // 10 April, as the 550 row starts only in July, so this is a decrease. It gets its letter
    // although the date falls before the 2025-07-01 the wizard offers.
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = "POST";
    r.ctx.ownerID = kLedgerPgA;
    r.ctx.locale = "en";
    r.params.emplace_back("id", f.tenancy);
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    r.body = "new_weekly_rent=450&effective_date=2024-04-10";
    auto d = loadRentIncreaseData(f.h, r, kLedgerPgA, f.tenancy);
    EXPECT_TRUE(d.ShowLetter && d.IsDecrease);
  }
  for (Fn fn : {UITenancySummary, UITenancyRentSummary, UITenancyRentSummaryCSV, UIRentIncreaseWizard})
    EXPECT_EQ(f.call(fn, kLedgerPgB, "GET", {{"id", f.tenancy}}).status, 404);
  // A list for a property of another owner is an empty array, while the single-value and write
  // endpoints answer 404.
  EXPECT_EQ(f.call(GetRentSchedule, kLedgerPgB, "GET", {{"propertyID", f.prop}}).body, "[]\n");
  EXPECT_EQ(f.call(GetEffectiveRent, kLedgerPgB, "GET", {{"propertyID", f.prop}}).status, 404);
  // The date is one A has not used, so the refusal cannot come from a duplicate.
  EXPECT_EQ(f.call(CreateRentScheduleEntry, kLedgerPgB, "POST", {{"propertyID", f.prop}},
                   R"({"effective_date":"2025-01-01","weekly_rent_cents":1})")
                .status,
            404);
}

TEST(LedgerOnPostgres, APastDatedRentRowAsksForConfirmation) {
  PG f;
  rentscheduletest::CheckPastDatedRowAsksForConfirmation(f.h, f.clock, kLedgerPgA, kLedgerPgB);
}

// The overview's five latest activities of a tenancy with a long history, much of it written in one
// transaction (so at one time): five rows of the activity read from the tenancy's index in the
// order shown, never its whole history read and sorted.
TEST(LedgerOnPostgres, OverviewReadsFiveActivitiesOfALongHistory) {
  PG f;
  f.db->WithOwner(kLedgerPgA, [&](store::Querier& q) {
    for (int i = 0; i < 400; ++i)
      logActivityTx(q, nullptr, kLedgerPgA, f.tenancy, f.prop, "tenancy.rent_change",
                    "Rent set to $" + std::to_string(500 + i) + ".00");
  });
  // As the statistics see them (on an index of the time alone the planner read them all).
  f.db->WithAdmin([](store::Querier& q) { q.Exec("ANALYZE activity_log"); });
  plantest::Reads r;
  f.db->WithOwnerRead(kLedgerPgA, [&](store::Querier& q) {
    // ANALYZE makes EXPLAIN run the query and report the rows really read, not estimates. It runs
    // as the owner, so the plan includes the row-level security conditions.
    auto rows =
        q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) " + std::string(tenancy::kRecentActivitySQL),
                {f.tenancy, q.OwnerID()});
    std::string plan;
    while (rows.Next()) rows.Scan(plan);
    // The JSON form comes back as an array of one object whose "Plan" is the root node; walk adds
    // up the reads from there into r.
    plantest::walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
  });
  // Reading the whole history would count at least the 400 rows written above. On failure the
  // message lists the scans that were used.
  EXPECT_LE(r.rows["activity_log"], 5) << nlohmann::json(r.scans).dump();
  auto overview = f.call(UITenancySummary, kLedgerPgA, "GET", {{"id", f.tenancy}});
  ASSERT_EQ(overview.status, 200) << overview.body;
  EXPECT_NE(overview.body.find("Rent set to $"), std::string::npos);
}

}  // namespace handler
