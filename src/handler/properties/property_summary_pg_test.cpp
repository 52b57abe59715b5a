// The property summary on PostgreSQL with row-level security, as the application role: the page of
// a let property, the rent cohort across two accounts, the schools search and owner isolation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "handler/properties/property_summary.h"
#include "handler/properties/rent_cohort_cases.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace seed = summaryseed;

// 20:00 UTC on 31 December 2024 is already 1 January 2025 at UTC+13. The vacancy rate counts days
// up to the property's local date, so the hour matters here as well as the day.
const runtime::TimePoint kPropertySummaryPgNow =
    std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{20};
const std::string kPropertySummaryPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kPropertySummaryPgB = "bbbbbbbb-0000-4000-8000-000000000002";

// One database with two accounts, and a handler wired to it under a fixed clock. The handler holds
// plain pointers to the other members, so a fixture must stay where it was built and not be moved.
// The clock is declared before the store that is given its address, so it is destroyed after it.
struct PropertySummaryPgPG {
  runtime::FakeClock clock{kPropertySummaryPgNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;

  PropertySummaryPgPG() {
    db = pgtest::OpenWithTwoOwners("summary", kPropertySummaryPgA, kPropertySummaryPgB, &clock);
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Calls the page function directly, with no router or middleware in front, so the signed-in
  // account, locale and id parameter are filled in by hand. The account is loaded again on each
  // call, which lets a test change its type between two requests. An empty owner sends the request
  // with nobody signed in.
  http::Response summary(const std::string& owner, const std::string& id) {
    http::Request r;
    http::SetTarget(r, "/app/properties/" + id + "/summary");
    r.method = "GET";
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    r.params.push_back({"id", id});
    http::Response res;
    UIPropertySummary(h, r, res);
    return res;
  }
};

TEST(PropertySummaryPG, LetPropertyAndIsolation) {
  PropertySummaryPgPG f;
  std::string p = seed::property(*f.db, kPropertySummaryPgA, {.capitalValue = 66000000});
  // The first tenancy ends before the second starts, leaving one gap and one current tenant.
  std::string t1 = seed::tenancy(*f.db, kPropertySummaryPgA, p, seed::tenant(*f.db, kPropertySummaryPgA, "Ann Old"),
                                 "2024-01-01", "2024-06-30");
  std::string t2 = seed::tenancy(*f.db, kPropertySummaryPgA, p, seed::tenant(*f.db, kPropertySummaryPgA, "Jo Current"),
                                 "2024-08-01");
  seed::rent(*f.db, kPropertySummaryPgA, p, "2024-08-01", 60000);
  seed::matchedCredit(*f.db, kPropertySummaryPgA, t1, 120000, "2024-02-01");
  seed::matchedCredit(*f.db, kPropertySummaryPgA, t2, 60000, "2024-08-08");
  seed::maintenance(*f.db, kPropertySummaryPgA, p, "completed");
  seed::expense(*f.db, kPropertySummaryPgA, p, 50000, "2024-05-01");

  auto res = f.summary(kPropertySummaryPgA, p);
  ASSERT_EQ(res.status, 200) << res.body;
  // From 30 June to 1 August is 32 days, out of the 366 from 2024-01-01 to 2025-01-01: 8.74%.
  // Counting only to 31 December would give 32 / 365, shown as 8.8%.
  EXPECT_THAT(res.body, HasSubstr(">8.7%<"));
  // 60000 x 52 = 3120000 cents a year over 66000000 is 4.73%.
  EXPECT_THAT(res.body, HasSubstr(">4.7%<"));
  // Credits of both tenancies, the ended one included: 120000 + 60000 cents.
  EXPECT_THAT(res.body, HasSubstr(">$1,800<"));
  EXPECT_THAT(res.body, HasSubstr("Jo Current"));
  // The annual rent less the expense, 3120000 - 50000 cents; the credits received do not enter
  // into it.
  EXPECT_THAT(res.body, HasSubstr("data-net-income=\"3070000\""));
  // The other account gets the same answer as for an id that does not exist, so the page does not
  // reveal that the property is there.
  EXPECT_EQ(f.summary(kPropertySummaryPgB, p).status, 404);
}

// A property manager reads the summary of a landlord's property only while it is assigned to them.
TEST(PropertySummaryPG, AssignedManagerReadsTheLandlordsRows) {
  PropertySummaryPgPG f;
  std::string p = seed::property(*f.db, kPropertySummaryPgA, {.address = "4 Rata St", .capitalValue = 66000000});
  seed::tenancy(*f.db, kPropertySummaryPgA, p, seed::tenant(*f.db, kPropertySummaryPgA, "Jo Current"), "2024-08-01");
  seed::rent(*f.db, kPropertySummaryPgA, p, "2024-08-01", 60000);
  const auto kindOfB = [&](const char* kind) {
    f.db->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET account_type = $2 WHERE id = $1::uuid", {kPropertySummaryPgB, std::string(kind)});
    });
  };
  // Being a manager is not enough: without an assignment the property is not found.
  kindOfB("pm");
  EXPECT_EQ(f.summary(kPropertySummaryPgB, p).status, 404);
  std::string assignment = runtime::New();
  f.db->WithOwner(kPropertySummaryPgB, [&](store::Querier& q) {
    // The assignment row belongs to the manager, so $3 fills both pm_owner_id and owner_id and the
    // insert runs in B's scope; the landlord appears only as granted_by.
    q.Exec(
        "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, assigned_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $3::uuid, $5)",
        {assignment, p, kPropertySummaryPgB, kPropertySummaryPgA, f.clock.Now()});
  });
  auto res = f.summary(kPropertySummaryPgB, p);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_THAT(res.body, HasSubstr("Jo Current"));
  EXPECT_THAT(res.body, HasSubstr(">4.7%<"));
  // The manager may read the page but is offered no edit link.
  EXPECT_THAT(res.body, Not(HasSubstr(p + "/edit")));
  kindOfB("landlord");
  EXPECT_EQ(f.summary(kPropertySummaryPgB, p).status,
            404);  // the same account as a landlord's has no such property
  // Back to a manager, so that the last 404 can come only from the ended assignment.
  kindOfB("pm");
  f.db->WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE pm_property_assignments SET ended_at = $2 WHERE id = $1::uuid", {assignment, f.clock.Now()});
  });
  EXPECT_EQ(f.summary(kPropertySummaryPgB, p).status, 404);
}

TEST(PropertySummaryPG, CohortFiguresAsTheWholeCohort) {
  PropertySummaryPgPG f;
  rentcohortcases::sameFiguresAsTheWholeCohort(f.h, kPropertySummaryPgA, kPropertySummaryPgB);
}

TEST(PropertySummaryPG, CohortCountBeyondTheSample) {
  PropertySummaryPgPG f;
  rentcohortcases::countIsTheWholeCohortsBeyondTheSample(f.h, kPropertySummaryPgA, kPropertySummaryPgB);
}

TEST(PropertySummaryPG, CohortCountKeptAfterEveryWrite) {
  PropertySummaryPgPG f;
  rentcohortcases::keptCountFollowsEveryWrite(f.h, kPropertySummaryPgA, kPropertySummaryPgB);
}

TEST(PropertySummaryPG, CohortAcrossAccounts) {
  PropertySummaryPgPG f;
  std::vector<std::string> cohort;
  // Sorted, these are 40000, 45000, 50000, 52000, 60000. With five values the quartiles fall on
  // whole positions 1, 2 and 3, giving 45000, 50000 and 52000 without interpolation.
  long long rents[] = {50000, 40000, 45000, 52000, 60000};
  for (int i = 0; i < 5; ++i) {
    // Accounts alternate, so neither holds the five lets a comparison needs on its own.
    const std::string& owner = i % 2 ? kPropertySummaryPgB : kPropertySummaryPgA;
    std::string p =
        seed::property(*f.db, owner, {.address = std::to_string(i) + " Grey St", .city = "Hamilton", .bedrooms = 3});
    seed::tenancy(*f.db, owner, p, seed::tenant(*f.db, owner, "T"), "2024-01-01");
    seed::rent(*f.db, owner, p, "2024-01-01", rents[i]);
    cohort.push_back(p);
  }
  auto b = f.summary(kPropertySummaryPgA, cohort[0]).body;
  EXPECT_THAT(b, HasSubstr("Comparing against: 3-bed house in Hamilton (5 active tenancies)"));
  EXPECT_THAT(b, HasSubstr(">$500/wk<"));
  EXPECT_THAT(b, HasSubstr(">$450-$520<"));
  // A vacant property of the cohort with a rent in force is placed in it too (no member: no let).
  std::string vacant =
      seed::property(*f.db, kPropertySummaryPgA, {.address = "9 Grey St", .city = "Hamilton", .bedrooms = 3});
  seed::rent(*f.db, kPropertySummaryPgA, vacant, "2024-01-01", 70000);
  b = f.summary(kPropertySummaryPgA, vacant).body;
  EXPECT_THAT(b, HasSubstr("Comparing against: 3-bed house in Hamilton (5 active tenancies)"));
  EXPECT_THAT(b, HasSubstr(">$700/wk<"));
  // 70000 against the unchanged median of 50000.
  EXPECT_THAT(b, HasSubstr(">+40%<"));

  // cohort[1] is one of B's, hence B's scope. Ending its tenancy leaves four members, one below
  // kRentCohortMin, and the whole comparison disappears from A's page.
  f.db->WithOwner(kPropertySummaryPgB, [&](store::Querier& q) {
    q.Exec("UPDATE tenancies SET end_date = '2024-06-30' WHERE property_id = $1::uuid AND owner_id = $2::uuid",
           {cohort[1], kPropertySummaryPgB});
  });
  EXPECT_THAT(f.summary(kPropertySummaryPgA, cohort[0]).body, Not(HasSubstr("id=\"rent-index\"")));
}

TEST(PropertySummaryPG, SchoolsWithinFiveKilometres) {
  PropertySummaryPgPG f;
  const double lat = -41.0, lng = 174.0;
  // Degrees of latitude in one kilometre, on the same 6371 km radius as haversineKm, so the
  // offsets below are true distances.
  const double degPerKm = 180 / (6371 * 3.14159265358979323846);
  seed::school(*f.db, 1, "Far Primary", "Full Primary", lat + 1.2 * degPerKm, lng);
  seed::school(*f.db, 2, "Near Primary", "Contributing", lat - 0.8 * degPerKm, lng);
  // Ten metres past the limit, and the only secondary school, so that level must be missing from
  // the result.
  seed::school(*f.db, 3, "Beyond College", "Secondary (Year 9-15)", lat - 5.01 * degPerKm, lng);
  // A degree of longitude shrinks with the cosine of the latitude, so 4.5 km east takes about 1.33
  // times the degrees it would take north. A search as wide in longitude degrees as in latitude
  // would miss this school.
  seed::school(*f.db, 4, "East School", "Composite", lat,
               lng + 4.5 * degPerKm / std::cos(41.0 * 3.14159265358979323846 / 180));
  auto got = nearbySchools(f.h, lat, lng);
  // Both primary types share one level, where 0.8 km beats 1.2 km although the farther school was
  // inserted first. The composite follows by level order.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "Near Primary");
  EXPECT_EQ(got[1].Name, "East School");
}

}  // namespace
}  // namespace handler
