// The property-manager directory on SQLite (the cases are told in pm_directory_cases.h).
#include "handler/public/pm_directory_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(PMDirectory, IndexAndRedirects) { pmdircases::indexAndRedirects<SQLiteEnv>(); }
TEST(PMDirectory, CityCards) { pmdircases::cityCards<SQLiteEnv>(); }
TEST(PMDirectory, Search) { pmdircases::search<SQLiteEnv>(); }
TEST(PMDirectory, CuratedEnquiry) { pmdircases::curatedEnquiry<SQLiteEnv>(); }
TEST(PMDirectory, Signup) { pmdircases::signup<SQLiteEnv>(); }
TEST(PMDirectory, PlatformManager) { pmdircases::platformManager<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
