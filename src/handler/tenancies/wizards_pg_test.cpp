// The tenancy wizards and checklists on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/tenancies/tenancy_form_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace wizardtest {
namespace {

// Runs the shared case functions against a PostgreSQL store, one test per function. Each test
// first asserts that a cluster address is configured, then builds its own PGEnv, which opens the
// store with owners A and B and hands it to the handler. The store gets a pointer to the base
// class's clock, so the store and the handler share one fixed time; that clock is built before the
// store and destroyed after it. The environment holds pointers into itself, so it must not be
// copied or moved.
struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  PGEnv() {
    pg = pgtest::OpenWithTwoOwners("wizards", kA, kB, &clock);
    // Comes after the open: init keeps only the raw pointer, while pg owns the store.
    init(pg.get());
  }
};

// An empty address makes ASSERT_TRUE fail and leave the test body before PGEnv tries to open a
// store, so a run without a cluster is reported as a failure, not a skip.
bool wizardsPgHaveCluster() { return !pgtest::AdminURL().empty(); }

TEST(NewTenancyWizardOnPostgres, Commit) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  newTenancyCommitCases(e);
}

TEST(NewTenancyWizardOnPostgres, Steps) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  newTenancyStepCases(e);
}

TEST(NewTenancyWizardOnPostgres, OwnerIsolation) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  newTenancyIsolationCases(e);
}

TEST(TenancyChecklistOnPostgres, MoveIn) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  moveInCases(e);
}

TEST(TenancyChecklistOnPostgres, MoveInAustralia) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  moveInAustraliaCases(e);
}

TEST(TenancyChecklistOnPostgres, OwnerIsolation) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  checklistIsolationCases(e);
}

TEST(MoveOutChecklistOnPostgres, Saves) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  moveOutCases(e);
}

TEST(MoveOutChecklistOnPostgres, Australia) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  moveOutAustraliaCases(e);
}

TEST(EndTenancyPickerOnPostgres, PicksAndIsolation) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  endTenancyPickerCases(e);
}

TEST(TenancyFormOnPostgres, ManyPropertiesPickThePropertyBySearch) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  tenancyFormPropertyPickerCases(e);
}

TEST(TenancyFormOnPostgres, NewTenancyWizardManyPropertiesAndTenantsBySearch) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  newTenancyWizardPickerCases(e);
}

TEST(TenancyFormOnPostgres, EndTenancyManyTenanciesBySearch) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  endTenancyPickerSearchCases(e);
}

}  // namespace
// Stands outside the unnamed namespace but still in wizardtest, so PGEnv is found without
// qualification.
TEST(TenancyFormOnPostgres, TenancySearchOrderAndMatch) {
  ASSERT_TRUE(wizardsPgHaveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e;
  tenancySearchOrderCases(e);
}

}  // namespace wizardtest
