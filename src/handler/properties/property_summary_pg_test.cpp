// The property summary on PostgreSQL with row-level security, as the application role: the page of
// a let property, the rent cohort across two accounts, the schools search and owner isolation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "handler/properties/property_summary.h"
#include "handler/properties/summary_seed.h"
#include "http/url.h"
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

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{20};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;

  PG() {
    db = pgtest::OpenWithTwoOwners("summary", kA, kB, &clock);
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  http::Response summary(const std::string& owner, const std::string& id, const std::string& accountType = "landlord") {
    http::Request r;
    http::SetTarget(r, "/app/properties/" + id + "/summary");
    r.method = "GET";
    r.ctx.ownerID = owner;
    r.ctx.ownerAccountType = accountType;
    r.ctx.locale = "en";
    r.params.push_back({"id", id});
    http::Response res;
    UIPropertySummary(h, r, res);
    return res;
  }
};

TEST(PropertySummaryPG, LetPropertyAndIsolation) {
  PG f;
  std::string p = seed::property(*f.db, kA, {.capitalValue = 66000000});
  std::string t1 = seed::tenancy(*f.db, kA, p, seed::tenant(*f.db, kA, "Ann Old"), "2024-01-01", "2024-06-30");
  std::string t2 = seed::tenancy(*f.db, kA, p, seed::tenant(*f.db, kA, "Jo Current"), "2024-08-01");
  seed::rent(*f.db, kA, p, "2024-08-01", 60000);
  seed::matchedCredit(*f.db, kA, t1, 120000, "2024-02-01");
  seed::matchedCredit(*f.db, kA, t2, 60000, "2024-08-08");
  seed::maintenance(*f.db, kA, p, "completed");
  seed::expense(*f.db, kA, p, 50000, "2024-05-01");

  auto res = f.summary(kA, p);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_THAT(res.body, HasSubstr(">8.7%<"));
  EXPECT_THAT(res.body, HasSubstr(">4.7%<"));
  EXPECT_THAT(res.body, HasSubstr(">$1,800<"));
  EXPECT_THAT(res.body, HasSubstr("Jo Current"));
  EXPECT_THAT(res.body, HasSubstr("data-net-income=\"3070000\""));
  EXPECT_EQ(f.summary(kB, p).status, 404);
}

// A property manager reads the summary of a landlord's property only while it is assigned to them.
TEST(PropertySummaryPG, AssignedManagerReadsTheLandlordsRows) {
  PG f;
  std::string p = seed::property(*f.db, kA, {.address = "4 Rata St", .capitalValue = 66000000});
  seed::tenancy(*f.db, kA, p, seed::tenant(*f.db, kA, "Jo Current"), "2024-08-01");
  seed::rent(*f.db, kA, p, "2024-08-01", 60000);
  EXPECT_EQ(f.summary(kB, p, "pm").status, 404);
  std::string assignment = runtime::New();
  f.db->WithOwner(kB, [&](store::Querier& q) {
    q.Exec("INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, assigned_at) "
           "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $3::uuid, $5)",
           {assignment, p, kB, kA, f.clock.Now()});
  });
  auto res = f.summary(kB, p, "pm");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_THAT(res.body, HasSubstr("Jo Current"));
  EXPECT_THAT(res.body, HasSubstr(">4.7%<"));
  EXPECT_THAT(res.body, Not(HasSubstr(p + "/edit")));
  EXPECT_EQ(f.summary(kB, p).status, 404);  // the same account acting as a landlord has no such property
  f.db->WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE pm_property_assignments SET ended_at = $2 WHERE id = $1::uuid", {assignment, f.clock.Now()});
  });
  EXPECT_EQ(f.summary(kB, p, "pm").status, 404);
}

TEST(PropertySummaryPG, CohortAcrossAccounts) {
  PG f;
  std::vector<std::string> cohort;
  long long rents[] = {50000, 40000, 45000, 52000, 60000};
  for (int i = 0; i < 5; ++i) {
    const std::string& owner = i % 2 ? kB : kA;
    std::string p = seed::property(*f.db, owner, {.address = std::to_string(i) + " Grey St", .city = "Hamilton", .bedrooms = 3});
    seed::tenancy(*f.db, owner, p, seed::tenant(*f.db, owner, "T"), "2024-01-01");
    seed::rent(*f.db, owner, p, "2024-01-01", rents[i]);
    cohort.push_back(p);
  }
  auto b = f.summary(kA, cohort[0]).body;
  EXPECT_THAT(b, HasSubstr("Comparing against: 3-bed house in Hamilton (5 active tenancies)"));
  EXPECT_THAT(b, HasSubstr(">$500/wk<"));
  EXPECT_THAT(b, HasSubstr(">$450-$520<"));

  f.db->WithOwner(kB, [&](store::Querier& q) {
    q.Exec("UPDATE tenancies SET end_date = '2024-06-30' WHERE property_id = $1::uuid AND owner_id = $2::uuid",
           {cohort[1], kB});
  });
  EXPECT_THAT(f.summary(kA, cohort[0]).body, Not(HasSubstr("id=\"rent-index\"")));
}

TEST(PropertySummaryPG, SchoolsWithinFiveKilometres) {
  PG f;
  const double lat = -41.0, lng = 174.0;
  const double degPerKm = 180 / (6371 * 3.14159265358979323846);
  seed::school(*f.db, 1, "Far Primary", "Full Primary", lat + 1.2 * degPerKm, lng);
  seed::school(*f.db, 2, "Near Primary", "Contributing", lat - 0.8 * degPerKm, lng);
  seed::school(*f.db, 3, "Beyond College", "Secondary (Year 9-15)", lat - 5.01 * degPerKm, lng);
  seed::school(*f.db, 4, "East School", "Composite", lat, lng + 4.5 * degPerKm / std::cos(41.0 * 3.14159265358979323846 / 180));
  auto got = nearbySchools(f.h, lat, lng);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "Near Primary");
  EXPECT_EQ(got[1].Name, "East School");
}

}  // namespace
}  // namespace handler
