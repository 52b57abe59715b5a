// The tenant portal on PostgreSQL (the cases are told in tenant_portal_cases.h).
#include "handler/tenant_portal/tenant_portal_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared tenant portal cases against PostgreSQL by giving each case template this
// environment type, which supplies a fake clock, two fixed owner ids and an open store. Members
// are initialised in declaration order, so the clock and both ids must stay above the store that
// is opened with them. Destruction runs in reverse, so the store goes before the clock whose
// address it was given.
struct TenantPortalPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("tenantportal", ownerA, ownerB, &clock);
  // The environment keeps ownership, so the pointer must not outlive it.
  store::Store* db() { return pg.get(); }
};

TEST(TenantPortalPG, RentStatusAndLink) { tenantcases::rentStatusAndLink<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, RecentPayments) { tenantcases::recentPayments<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, FutureTenancy) { tenantcases::futureTenancy<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, AustralianTenancy) { tenantcases::australianTenancy<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Messages) { tenantcases::messages<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Receipts) { tenantcases::receipts<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Documents) { tenantcases::documents<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Inspections) { tenantcases::inspections<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Maintenance) { tenantcases::maintenance<TenantPortalPgPGEnv>(); }
TEST(TenantPortalPG, Neighbourhood) { tenantcases::neighbourhood<TenantPortalPgPGEnv>(); }

}  // namespace
}  // namespace handler
