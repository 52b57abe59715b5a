// Bad input on the console's and the agent's forms, on SQLite (the cases are told in
// console_refusals_cases.h).
#include "server/console_refusals_cases.h"
#include "store/testing/testdb.h"

TEST(ConsoleRefusals, EveryFieldClassRefused) {
  storetest::TestDB db;
  consolerefusals::RunEveryFieldClassRefused(db.db(), false);
}

TEST(ConsoleRefusals, ListingSavedUnchangedKeepsItsRent) {
  storetest::TestDB db;
  consolerefusals::RunListingSavedUnchangedKeepsItsRent(db.db());
}
