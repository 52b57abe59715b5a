// Owner statements on SQLite (the cases are told in statements_cases.h).
#include "handler/pm/statements_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Supplies the SQLite environment for the same statement cases, with the member names the case
// templates expect: clock, manager, landlord, otherManager and db(). The tests only name a case
// and pass this type to it, so a case added to the shared header needs a line here to run on
// SQLite. Declaration order matters: the clock comes before the database that takes its address,
// and the database before the accounts added to it.
struct StatementsSQLiteEnv {
  runtime::FakeClock clock{stmtcases::kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  // AddOwner both inserts the account and returns its id, so these initializers write to the
  // database while the environment is being built. The ids are whatever the database helper gives,
  // not constants fixed beforehand.
  std::string manager = t.AddOwner("acme@example.com", "NZ", "pm");
  std::string landlord = t.AddOwner("l@example.com");
  std::string otherManager = t.AddOwner("b@example.com", "NZ", "pm");
  // The pointer refers to the store inside t, so it is good for as long as this environment lives.
  store::Store* db() { return &t.db(); }
};

TEST(PMStatementsSQLite, GenerateOne) { stmtcases::generateOne<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, GenerateContactPicker) { stmtcases::generateContactPicker<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, FeeOnStatements) { stmtcases::feeOnStatements<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, GenerateAll) { stmtcases::generateAll<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, Lines) { stmtcases::lines<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, PayAndDelete) { stmtcases::payAndDelete<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, PayoutLeavesWhatRemains) { stmtcases::payoutLeavesWhatRemains<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, ManagerIncomeIsTheFees) { stmtcases::managerIncomeIsTheFees<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, OneDaysEntriesInTheirOrder) { stmtcases::oneDaysEntriesInTheirOrder<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, PayoutsAndFees) { stmtcases::payoutsAndFees<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, HomeFigures) { stmtcases::homeFigures<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, TrustLedger) { stmtcases::trustLedger<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, ReceiptsHeldBeforeAStatement) {
  stmtcases::receiptsHeldBeforeAStatement<StatementsSQLiteEnv>();
}
TEST(PMStatementsSQLite, EmailStatement) { stmtcases::emailStatement<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, OwnerPortal) { stmtcases::ownerPortal<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, OwnerPortalFailuresAnswerAsAnyAddress) {
  stmtcases::ownerPortalFailuresAnswerAsAnyAddress<StatementsSQLiteEnv>();
}
TEST(PMStatementsSQLite, SummaryAddsUpToTheNet) { stmtcases::summaryAddsUp<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, PayoutNotBeforeItsReceipts) { stmtcases::payoutNotBeforeItsReceipts<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, PaidStatementHoldsItsMoney) { stmtcases::paidStatementHoldsItsMoney<StatementsSQLiteEnv>(); }
TEST(PMStatementsSQLite, Billing) { stmtcases::billing<StatementsSQLiteEnv>(); }

}  // namespace
}  // namespace handler
