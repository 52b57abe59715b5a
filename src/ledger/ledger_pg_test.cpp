// The ledger service on PostgreSQL, as the application role.
#include "ledger/ledger_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Runs the shared ledger cases on PostgreSQL, each in a database opened under its own prefix with
// two freshly made owner ids.
template <class F>
void onPG(const char* prefix, F&& run) {
  // Without a cluster the test fails instead of being skipped, and the assertion returns before
  // anything is opened.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners(prefix, a, b, nullptr);
  run(*db, a, b);
}

}  // namespace

TEST(LedgerPG, EveryWriteKeepsTheFigures) { onPG("ledger_writes", ledgertest::RunEveryWriteKeepsTheFigures); }
TEST(LedgerPG, RefusesAnotherAccountsIDs) { onPG("ledger_refuses", ledgertest::RunRefusesAnotherAccountsIDs); }
TEST(LedgerPG, RepeatsAndBatches) { onPG("ledger_repeats", ledgertest::RunRepeatsAndBatches); }
TEST(LedgerPG, EachKeySkipsItsRepeats) { onPG("ledger_keys", ledgertest::RunEachKeySkipsItsRepeats); }
