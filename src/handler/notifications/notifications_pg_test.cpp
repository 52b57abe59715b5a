// The notification centre on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/notifications/notifications_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// Runs the shared scenarios against a PostgreSQL store opened with two fixed owners. Each test
// first requires the address of a cluster, then builds a PG under a name of its own and hands the
// scenario the handler with the clock or config it needs.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

struct PG {
  // The handler keeps plain pointers to the members above it, so it is declared last and destroyed
  // first; the clock outlives the store that was opened with it.
  runtime::FakeClock clock{tenancytest::kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  explicit PG(const std::string& name) {
    db = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    cfg.AppDomain = "tallowbrook.test";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};
}  // namespace

TEST(NotificationBellPG, BadgePanelOrderActionsAndOwnerIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("notif_bell");
  notiftest::RunBell(pg.h, pg.clock, kA, kB);
}

TEST(NotificationPrefsPG, DefaultsSavesAndTestMail) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("notif_prefs");
  notiftest::RunPrefsAndTestMail(pg.h, pg.cfg, kA, kB);
}

TEST(NotificationUnsubscribePG, AsksThenWritesAndRefusesBadLinks) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("notif_unsub");
  notiftest::RunUnsubscribe(pg.h, pg.cfg, kA, kB);
}
