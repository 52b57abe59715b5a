// Address look-up, council data and enrichment on save on PostgreSQL with row-level security, as
// the application role (the cases are told in address_cases.h).
#include "handler/properties/address_cases.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

struct PGEnv {
  runtime::FakeClock clock{kNow};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("address", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(AddressPG, Suggestions) { addrcases::suggestions<PGEnv>(); }
TEST(AddressPG, PostalDetails) { addrcases::postalDetails<PGEnv>(); }
TEST(AddressPG, EnrichPanel) { addrcases::enrichPanel<PGEnv>(); }
TEST(AddressPG, EnrichOnSave) { addrcases::enrichOnSave<PGEnv>(); }
TEST(AddressPG, PostcodeWorker) { addrcases::postcodeWorker<PGEnv>(); }
TEST(AddressPG, InstanceThroughTheCloud) { addrcases::instanceThroughTheCloud<PGEnv>(); }

}  // namespace
}  // namespace handler
