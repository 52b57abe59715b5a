// The tenant portal on PostgreSQL (the cases are told in tenant_portal_cases.h).
#include "handler/portals/tenant_portal_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared tenant portal cases against a PostgreSQL store: each test passes this type to a
// case template as its environment. Member order matters, because pg is initialised from clock and
// both owner ids, so they must be declared before it and they outlive it. db() lends the store,
// and pg keeps owning it.
struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("tenantportal", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(TenantPortalPG, RentStatusAndLink) { tenantcases::rentStatusAndLink<PGEnv>(); }
TEST(TenantPortalPG, AustralianTenancy) { tenantcases::australianTenancy<PGEnv>(); }
TEST(TenantPortalPG, Messages) { tenantcases::messages<PGEnv>(); }
TEST(TenantPortalPG, Receipts) { tenantcases::receipts<PGEnv>(); }
TEST(TenantPortalPG, Documents) { tenantcases::documents<PGEnv>(); }
TEST(TenantPortalPG, Inspections) { tenantcases::inspections<PGEnv>(); }
TEST(TenantPortalPG, Maintenance) { tenantcases::maintenance<PGEnv>(); }
TEST(TenantPortalPG, Neighbourhood) { tenantcases::neighbourhood<PGEnv>(); }

}  // namespace
}  // namespace handler
