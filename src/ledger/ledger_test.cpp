// The ledger service on SQLite.
#include "ledger/ledger_cases.h"
#include "store/testing/testdb.h"

// Runs the shared ledger cases on SQLite. Each test makes its own TestDB, so no lines carry over
// between them, and adds both owners before the case runs, because the cases seed properties and
// tenancies for accounts that must already exist.
TEST(Ledger, EveryWriteKeepsTheFigures) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  ledgertest::RunEveryWriteKeepsTheFigures(db.db(), a, b);
}

TEST(Ledger, RefusesAnotherAccountsIDs) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  ledgertest::RunRefusesAnotherAccountsIDs(db.db(), a, b);
}

TEST(Ledger, RepeatsAndBatches) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  ledgertest::RunRepeatsAndBatches(db.db(), a, b);
}

TEST(Ledger, EachKeySkipsItsRepeats) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  ledgertest::RunEachKeySkipsItsRepeats(db.db(), a, b);
}
