// The property-manager directory on PostgreSQL (the cases are told in pm_directory_cases.h).
#include "handler/public/pm_directory_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared directory cases against PostgreSQL: each test passes this type to a case
// template, and the environment supplies a fake clock, two fixed owner ids and the store behind
// db().
struct PmDirectoryPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  // Members initialise in declaration order, so the clock and both ids must stay above the store;
  // it is also destroyed before the clock.
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("pmdir", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(PMDirectoryPG, IndexAndRedirects) { pmdircases::indexAndRedirects<PmDirectoryPgPGEnv>(); }
TEST(PMDirectoryPG, CityCards) { pmdircases::cityCards<PmDirectoryPgPGEnv>(); }
TEST(PMDirectoryPG, Search) { pmdircases::search<PmDirectoryPgPGEnv>(); }
TEST(PMDirectoryPG, CuratedEnquiry) { pmdircases::curatedEnquiry<PmDirectoryPgPGEnv>(); }
TEST(PMDirectoryPG, Signup) { pmdircases::signup<PmDirectoryPgPGEnv>(); }
TEST(PMDirectoryPG, PlatformManager) { pmdircases::platformManager<PmDirectoryPgPGEnv>(); }

}  // namespace
}  // namespace handler
