// Address look-up, council data and enrichment on save on SQLite (the cases are told in
// address_cases.h).
#include "handler/properties/address_cases.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared address cases on SQLite: the environment struct supplies a database, a fixed
// clock and two owners, and each test passes that type to one case template.
const runtime::TimePoint kAddressNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

// Members are built in the order declared, so t must stay above the owners that are added through
// it.
struct SQLiteEnv {
  storetest::TestDB t;
  runtime::FakeClock clock{kAddressNow};
  std::string ownerA = t.AddOwner("a@example.com"), ownerB = t.AddOwner("b@example.com");
  store::Store* db() { return &t.db(); }
};

TEST(AddressSQLite, Suggestions) { addrcases::suggestions<SQLiteEnv>(); }
TEST(AddressSQLite, PostalDetails) { addrcases::postalDetails<SQLiteEnv>(); }
TEST(AddressSQLite, EnrichPanel) { addrcases::enrichPanel<SQLiteEnv>(); }
TEST(AddressSQLite, EnrichOnSave) { addrcases::enrichOnSave<SQLiteEnv>(); }
TEST(AddressSQLite, PostcodeWorker) { addrcases::postcodeWorker<SQLiteEnv>(); }
TEST(AddressSQLite, InstanceThroughTheCloud) { addrcases::instanceThroughTheCloud<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
