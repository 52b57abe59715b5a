// Bad input on the console's and the agent's forms, on PostgreSQL as the application role (the
// cases are told in console_refusals_cases.h).
#include "server/console_refusals_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

std::unique_ptr<store::PostgresStore> fresh(const std::string& prefix) {
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase(prefix);
  o.poolSize = 2;
  return store::PostgresStore::Open(o);
}

class ConsoleRefusalsPG : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  }
};

TEST_F(ConsoleRefusalsPG, EveryFieldClassRefused) {
  consolerefusals::RunEveryFieldClassRefused(*fresh("console_refusals"), true);
}
TEST_F(ConsoleRefusalsPG, ListingSavedUnchangedKeepsItsRent) {
  consolerefusals::RunListingSavedUnchangedKeepsItsRent(*fresh("console_rent"));
}

}  // namespace
