// The cloud end of the instance link on SQLite (the cases are told in sh_link_cases.h,
// reputation_cases.h and migrate_link_cases.h).
#include "handler/selfhosted/migrate_link_cases.h"
#include "handler/selfhosted/reputation_cases.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

struct SQLiteEnv {
  storetest::TestDB t;
  runtime::FakeClock clock{kNow};
  std::string ownerA = t.AddOwner("a@example.com"), ownerB = t.AddOwner("b@example.com");
  store::Store* db() { return &t.db(); }
};

TEST(SHLinkSQLite, LinkCodes) { shcases::linkCodes<SQLiteEnv>(); }
TEST(SHLinkSQLite, CheckInAndGrants) { shcases::checkInAndGrants<SQLiteEnv>(); }
TEST(SHLinkSQLite, Relay) { shcases::relay<SQLiteEnv>(); }
TEST(SHLinkSQLite, InboxLeaseAndAck) { shcases::inboxLeaseAndAck<SQLiteEnv>(); }
TEST(SHLinkSQLite, Diagnostics) { shcases::diagnostics<SQLiteEnv>(); }
TEST(SHLinkSQLite, ReputationIntakeStoresOneObservationPerPeriod) { repcases::intakeStoresOneObservationPerPeriod<SQLiteEnv>(); }
TEST(SHLinkSQLite, ReputationIntakeRefusals) { repcases::intakeRefusals<SQLiteEnv>(); }
TEST(SHLinkSQLite, MigrationCloudEndsAnswer) { migratelink::cloudEndsAnswer<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
