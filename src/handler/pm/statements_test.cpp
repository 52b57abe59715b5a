// Owner statements on SQLite (the cases are told in statements_cases.h).
#include "handler/pm/statements_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{stmtcases::kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  std::string manager = t.AddOwner("acme@example.com", "NZ", "pm");
  std::string landlord = t.AddOwner("l@example.com");
  std::string otherManager = t.AddOwner("b@example.com", "NZ", "pm");
  store::Store* db() { return &t.db(); }
};

TEST(PMStatementsSQLite, GenerateOne) { stmtcases::generateOne<SQLiteEnv>(); }
TEST(PMStatementsSQLite, FeeOnStatements) { stmtcases::feeOnStatements<SQLiteEnv>(); }
TEST(PMStatementsSQLite, GenerateAll) { stmtcases::generateAll<SQLiteEnv>(); }
TEST(PMStatementsSQLite, Lines) { stmtcases::lines<SQLiteEnv>(); }
TEST(PMStatementsSQLite, PayAndDelete) { stmtcases::payAndDelete<SQLiteEnv>(); }
TEST(PMStatementsSQLite, PayoutsAndFees) { stmtcases::payoutsAndFees<SQLiteEnv>(); }
TEST(PMStatementsSQLite, HomeFigures) { stmtcases::homeFigures<SQLiteEnv>(); }
TEST(PMStatementsSQLite, TrustLedger) { stmtcases::trustLedger<SQLiteEnv>(); }
TEST(PMStatementsSQLite, EmailStatement) { stmtcases::emailStatement<SQLiteEnv>(); }
TEST(PMStatementsSQLite, OwnerPortal) { stmtcases::ownerPortal<SQLiteEnv>(); }
TEST(PMStatementsSQLite, Billing) { stmtcases::billing<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
