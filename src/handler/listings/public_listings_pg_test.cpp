// The listings board, the listing page and the viewing request on PostgreSQL with row-level
// security, as the application role.
#include "handler/listings/public_listings_cases.h"
#include "handler/listings/vacancies_cases.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared board, page and vacancy cases on PostgreSQL. Each test opens a database under
// its own name with owners A and B, points a Handler at it, at a blank config and at a clock set
// to 8 March 2025, then hands over to the shared functions, which make the checks.
const std::string kPublicListingsPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kPublicListingsPgB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kC = "cccccccc-0000-4000-8000-000000000003";

TEST(PublicListingsPG, Cases) {
  // Declared before db, which is given its address, so the clock is destroyed after the database.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("publiclistings", kPublicListingsPgA, kPublicListingsPgB, &clock);
  // The opener is given A and B alone, so the third owner is inserted here, past row-level
  // security, before the cases use it.
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'c@example.com', 'C')", {kC});
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  publiccases::run(h, cfg, *db, {kPublicListingsPgA, "a@example.com", kPublicListingsPgB, kC});
}

TEST(PublicListingsPG, Pages) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("publiclistingpages", kPublicListingsPgA, kPublicListingsPgB, &clock);
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  // The last field is empty because this test adds no third owner.
  publiccases::pages(h, cfg, *db, {kPublicListingsPgA, "a@example.com", kPublicListingsPgB, ""});
}

TEST(VacanciesPG, Cases) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("vacancies", kPublicListingsPgA, kPublicListingsPgB, &clock);
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  vacancycases::run(h, cfg, *db, kPublicListingsPgA, kPublicListingsPgB);
}

}  // namespace
}  // namespace handler
