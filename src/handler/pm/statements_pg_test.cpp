// Owner statements on PostgreSQL with row-level security, as the application role (the cases are
// told in statements_cases.h).
#include "handler/pm/statements_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Supplies the PostgreSQL environment for the shared statement cases: two manager accounts, one
// landlord and a store bound to a fixed fake clock. The tests below hold no logic of their own;
// each passes this type to a case template, which works through its members and db(). Members are
// built in the order they are declared, and open() reads the clock and the three ids, so pg has to
// stay last. Destruction runs the other way, so the clock outlives the store that was given its
// address.
struct StatementsPgPGEnv {
  runtime::FakeClock clock{stmtcases::kNow};
  std::string manager = "aaaaaaaa-0000-4000-8000-000000000001", otherManager = "bbbbbbbb-0000-4000-8000-000000000002";
  std::string landlord = "cccccccc-0000-4000-8000-000000000003";
  std::unique_ptr<store::PostgresStore> pg = open();
  store::Store* db() { return pg.get(); }

  std::unique_ptr<store::PostgresStore> open() {
    auto s = pgtest::OpenWithTwoOwners("pmstatements", manager, otherManager, &clock);
    s->WithAdmin([&](store::Querier& q) {
      // Both accounts exist by now, opened under the ids passed in; this turns them into managers.
      // The second one gives the cases a manager apart from the first.
      q.Exec("UPDATE owners SET account_type = 'pm', full_name = 'Acme PM' WHERE id IN ($1::uuid, $2::uuid)",
             {manager, otherManager});
      // The landlord is a third account, inserted here because the helper opens two. Its account
      // type is left to the column's default.
      q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'l@example.com', 'L')", {landlord});
    });
    return s;
  }
};

TEST(PMStatementsPG, GenerateOne) { stmtcases::generateOne<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, GenerateContactPicker) { stmtcases::generateContactPicker<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, FeeOnStatements) { stmtcases::feeOnStatements<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, GenerateAll) { stmtcases::generateAll<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, Lines) { stmtcases::lines<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, PayAndDelete) { stmtcases::payAndDelete<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, PayoutLeavesWhatRemains) { stmtcases::payoutLeavesWhatRemains<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, ManagerIncomeIsTheFees) { stmtcases::managerIncomeIsTheFees<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, OneDaysEntriesInTheirOrder) { stmtcases::oneDaysEntriesInTheirOrder<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, PayoutsAndFees) { stmtcases::payoutsAndFees<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, HomeFigures) { stmtcases::homeFigures<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, TrustLedger) { stmtcases::trustLedger<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, ReceiptsHeldBeforeAStatement) { stmtcases::receiptsHeldBeforeAStatement<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, EmailStatement) { stmtcases::emailStatement<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, OwnerPortal) { stmtcases::ownerPortal<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, OwnerPortalFailuresAnswerAsAnyAddress) {
  stmtcases::ownerPortalFailuresAnswerAsAnyAddress<StatementsPgPGEnv>();
}
TEST(PMStatementsPG, SummaryAddsUpToTheNet) { stmtcases::summaryAddsUp<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, PayoutNotBeforeItsReceipts) { stmtcases::payoutNotBeforeItsReceipts<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, PaidStatementHoldsItsMoney) { stmtcases::paidStatementHoldsItsMoney<StatementsPgPGEnv>(); }
TEST(PMStatementsPG, Billing) { stmtcases::billing<StatementsPgPGEnv>(); }

}  // namespace
}  // namespace handler
