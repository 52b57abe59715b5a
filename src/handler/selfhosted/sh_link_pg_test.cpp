// The cloud end of the instance link on PostgreSQL with row-level security, as the application
// role (the cases are told in sh_link_cases.h, reputation_cases.h and migrate_link_cases.h).
#include "handler/selfhosted/migrate_link_cases.h"
#include "handler/selfhosted/reputation_cases.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared cases against PostgreSQL: each test instantiates one case template with
// ShLinkPgPGEnv, which supplies the store, the clock and two owner ids. The clock is a fake one
// set to this fixed instant, so time in the cases does not follow the real clock.
const runtime::TimePoint kShLinkPgNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

// Members initialise in declaration order, and pg takes both owner ids and the address of clock,
// so it must stay last. Destruction runs in reverse, so the store is gone before its clock.
struct ShLinkPgPGEnv {
  runtime::FakeClock clock{kShLinkPgNow};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("shlink", ownerA, ownerB, &clock);
  // The pointer is borrowed; pg keeps ownership.
  store::Store* db() { return pg.get(); }
};

TEST(SHLinkPG, LinkCodes) { shcases::linkCodes<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, CheckInAndGrants) { shcases::checkInAndGrants<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, Relay) { shcases::relay<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, InboxLeaseAndAck) { shcases::inboxLeaseAndAck<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, Diagnostics) { shcases::diagnostics<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, Geocode) { shcases::geocode<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, BondProxy) { shcases::bondProxy<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, ReputationIntakeStoresOneObservationPerPeriod) {
  repcases::intakeStoresOneObservationPerPeriod<ShLinkPgPGEnv>();
}
TEST(SHLinkPG, ReputationIntakeRefusals) { repcases::intakeRefusals<ShLinkPgPGEnv>(); }
TEST(SHLinkPG, MigrationCloudEndsAnswer) { migratelink::cloudEndsAnswer<ShLinkPgPGEnv>(); }

}  // namespace
}  // namespace handler
