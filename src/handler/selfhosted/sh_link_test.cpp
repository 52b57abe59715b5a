// The cloud end of the instance link on SQLite (the cases are told in sh_link_cases.h,
// reputation_cases.h and migrate_link_cases.h).
#include "handler/selfhosted/migrate_link_cases.h"
#include "handler/selfhosted/reputation_cases.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared cases against SQLite, the test database standing behind ShLinkSQLiteEnv. Each
// test only picks a case template, so what is checked is written in the case headers and the
// environment supplies the store, two owners and a fake clock set to this instant.
const runtime::TimePoint kShLinkNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

// The test database comes first because the owner ids below are made by calling it while the
// struct is being initialised.
struct ShLinkSQLiteEnv {
  storetest::TestDB t;
  runtime::FakeClock clock{kShLinkNow};
  std::string ownerA = t.AddOwner("a@example.com"), ownerB = t.AddOwner("b@example.com");
  // The address points into t, so it is good only as long as this environment lives.
  store::Store* db() { return &t.db(); }
};

TEST(SHLinkSQLite, LinkCodes) { shcases::linkCodes<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, CheckInAndGrants) { shcases::checkInAndGrants<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, Relay) { shcases::relay<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, InboxLeaseAndAck) { shcases::inboxLeaseAndAck<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, Diagnostics) { shcases::diagnostics<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, Geocode) { shcases::geocode<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, BondProxy) { shcases::bondProxy<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, ReputationIntakeStoresOneObservationPerPeriod) {
  repcases::intakeStoresOneObservationPerPeriod<ShLinkSQLiteEnv>();
}
TEST(SHLinkSQLite, ReputationIntakeRefusals) { repcases::intakeRefusals<ShLinkSQLiteEnv>(); }
TEST(SHLinkSQLite, MigrationCloudEndsAnswer) { migratelink::cloudEndsAnswer<ShLinkSQLiteEnv>(); }

}  // namespace
}  // namespace handler
