// The bond feature on SQLite.
#include "handler/bond/bond_cases.h"

#include "store/testing/testdb.h"

namespace bondtest {
namespace {

// Runs the shared bond scenarios against SQLite. Each test builds its own environment, seeded with
// owners A and B before the scenario starts, so no test relies on rows left by another.
struct SQLiteEnv : Env {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    init(&t.db());
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

TEST(BondConnection, ConnectAndCallback) {
  SQLiteEnv e;
  connectionCases(e);
}

TEST(BondConnection, Refresh) {
  SQLiteEnv e;
  refreshCases(e);
}

TEST(BondLodgement, SubmitRecordConfirm) {
  SQLiteEnv e;
  lodgementCases(e);
}

TEST(BondLodgement, Wizard) {
  SQLiteEnv e;
  wizardCases(e);
}

TEST(BondRefund, Direct) {
  SQLiteEnv e;
  directRefundCases(e);
}

TEST(BondRefund, ClaimAndTenantAnswer) {
  SQLiteEnv e;
  // The tenant answers through a mailed link, so this scenario also needs a mail server.
  mailtest::SMTPServer smtp;
  claimCases(e, smtp);
}

}  // namespace
}  // namespace bondtest
