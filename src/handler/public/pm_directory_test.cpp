// The property-manager directory on SQLite (the cases are told in pm_directory_cases.h).
#include "handler/public/pm_directory_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the same shared cases against SQLite, with a test database and a fake clock as the
// environment behind db().
struct PmDirectorySQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The lambda sets the clock's address in the options before the database opens; clock must stay
  // declared first so that it exists then and outlives the database.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(PMDirectory, IndexAndRedirects) { pmdircases::indexAndRedirects<PmDirectorySQLiteEnv>(); }
TEST(PMDirectory, CityCards) { pmdircases::cityCards<PmDirectorySQLiteEnv>(); }
TEST(PMDirectory, Search) { pmdircases::search<PmDirectorySQLiteEnv>(); }
TEST(PMDirectory, CuratedEnquiry) { pmdircases::curatedEnquiry<PmDirectorySQLiteEnv>(); }
TEST(PMDirectory, Signup) { pmdircases::signup<PmDirectorySQLiteEnv>(); }
TEST(PMDirectory, PlatformManager) { pmdircases::platformManager<PmDirectorySQLiteEnv>(); }

}  // namespace
}  // namespace handler
