// The Xero link on PostgreSQL with row-level security, as the application role (the cases are
// told in xero_cases.h).
#include "handler/accounting/xero_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Member order matters: the clock and both owner ids are initialised before pg, whose initialiser
// uses them, and are destroyed after it, so the store never holds a pointer to a dead clock.
struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("xero", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

// Each test only instantiates a shared case with this environment. A case reaches the database
// through db() and the two owners, so it must stay free of engine-specific setup.
TEST(XeroLinkPG, ConnectFlow) { xerocases::connectFlow<PGEnv>(); }
TEST(XeroLinkPG, Editions) { xerocases::editions<PGEnv>(); }
TEST(XeroLinkPG, TokenRule) { xerocases::tokenRule<PGEnv>(); }
TEST(XeroLinkPG, RentAndExpensePushes) { xerocases::rentPush<PGEnv>(); }
TEST(XeroLinkPG, TabAndAudit) { xerocases::tabAndAudit<PGEnv>(); }
TEST(XeroLinkPG, SyncNow) { xerocases::syncNow<PGEnv>(); }
TEST(XeroLinkPG, Webhook) { xerocases::webhook<PGEnv>(); }
TEST(XeroLinkPG, BillIntake) { xerocases::billIntake<PGEnv>(); }
TEST(XeroLinkPG, Disconnect) { xerocases::disconnect<PGEnv>(); }
TEST(XeroLinkPG, TeamAccess) { xerocases::team<PGEnv>(); }

}  // namespace
}  // namespace handler
