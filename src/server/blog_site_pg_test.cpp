// The blog's beacon and statistics on PostgreSQL (cases in blog_site_cases.h).
#include "server/blog_site_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Each call opens a store on a database newly migrated for the case, so that no case sees
// another's rows. The unique_ptr is a temporary that lives until the whole Run call returns.
std::unique_ptr<store::PostgresStore> blogSitePgFresh(const std::string& prefix) {
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase(prefix);
  o.poolSize = 2;
  return store::PostgresStore::Open(o);
}

TEST(BlogSitePG, Beacon) { blogtest::RunBeacon(*blogSitePgFresh("blog_beacon")); }
TEST(BlogSitePG, NoBeaconSelfHosted) { blogtest::RunNoBeaconSelfHosted(*blogSitePgFresh("blog_sh")); }
TEST(BlogSitePG, Stats) { blogtest::RunStats(*blogSitePgFresh("blog_stats")); }

}  // namespace
