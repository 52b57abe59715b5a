// The bond feature on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/bond/bond_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace bondtest {
namespace {

// Runs the shared bond cases against a PostgreSQL store instead of repeating them here. Each test
// first asserts that a cluster is configured, then builds its own PGEnv under a separate name and
// hands it to one case function. The constructor opens the store with the two owners kA and kB on
// the environment's clock, and only then passes the raw pointer to init, while pg keeps ownership.
struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  explicit PGEnv(const std::string& name) {
    pg = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    init(pg.get());
  }
};

// An empty admin URL means no cluster; the tests then fail rather than skip, so a missing database
// cannot pass unnoticed.
bool haveCluster() { return !pgtest::AdminURL().empty(); }

TEST(BondConnectionOnPostgres, ConnectAndCallback) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondconn");
  connectionCases(e);
}

TEST(BondConnectionOnPostgres, Refresh) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondrefresh");
  refreshCases(e);
}

TEST(BondLodgementOnPostgres, SubmitRecordConfirm) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondlodge");
  lodgementCases(e);
}

TEST(BondLodgementOnPostgres, Wizard) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondwizard");
  wizardCases(e);
}

TEST(BondRefundOnPostgres, Direct) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondrefund");
  directRefundCases(e);
}

TEST(BondRefundOnPostgres, ClaimAndTenantAnswer) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("bondclaim");
  mailtest::SMTPServer smtp;
  claimCases(e, smtp);
}

}  // namespace
}  // namespace bondtest
