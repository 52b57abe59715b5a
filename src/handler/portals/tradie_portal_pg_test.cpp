// The tradesperson's job portal and the landlord's quote and invoice actions on PostgreSQL (the
// cases are told in tradie_portal_cases.h).
#include "handler/portals/tradie_portal_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct TradiePortalPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("tradieportal", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(TradiePortalPG, JobsAndStatus) { tradiecases::jobsAndStatus<TradiePortalPgPGEnv>(); }
TEST(TradiePortalPG, Photos) { tradiecases::photos<TradiePortalPgPGEnv>(); }
TEST(TradiePortalPG, Quotes) { tradiecases::quotes<TradiePortalPgPGEnv>(); }
TEST(TradiePortalPG, Invoices) { tradiecases::invoices<TradiePortalPgPGEnv>(); }
TEST(TradiePortalPG, LandlordActions) { tradiecases::landlordActions<TradiePortalPgPGEnv>(); }
TEST(TradiePortalPG, TradieAccounts) { tradiecases::tradieAccounts<TradiePortalPgPGEnv>(); }

}  // namespace
}  // namespace handler
