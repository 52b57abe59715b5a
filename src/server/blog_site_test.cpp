// The blog's beacon and statistics on SQLite (cases in blog_site_cases.h).
#include "server/blog_site_cases.h"
#include "store/testing/testdb.h"

namespace {

TEST(BlogSite, Pages) {
  storetest::TestDB db;
  blogtest::RunPages(db.db());
}
TEST(BlogSite, Beacon) {
  storetest::TestDB db;
  blogtest::RunBeacon(db.db());
}
TEST(BlogSite, NoBeaconSelfHosted) {
  storetest::TestDB db;
  blogtest::RunNoBeaconSelfHosted(db.db());
}
TEST(BlogSite, Stats) {
  storetest::TestDB db;
  blogtest::RunStats(db.db());
}

}  // namespace
