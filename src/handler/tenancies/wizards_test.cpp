// The tenancy wizards and checklists on SQLite.
#include "handler/tenancies/tenancy_form_cases.h"

#include "store/testing/testdb.h"

namespace wizardtest {
namespace {

// Runs the same case functions as the PostgreSQL tests on a SQLite test database, one new
// SQLiteEnv per test. The base class is built first, so the clock exists when t takes its address,
// and it outlives t. Unlike the PostgreSQL environment, this one inserts owners A and B itself.
struct SQLiteEnv : Env {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    // Env keeps the database by pointer; t owns it and lives as long as the environment.
    init(&t.db());
    // The two owners under the fixed ids the cases use.
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

TEST(NewTenancyWizard, Commit) {
  SQLiteEnv e;
  newTenancyCommitCases(e);
}

TEST(NewTenancyWizard, Steps) {
  SQLiteEnv e;
  newTenancyStepCases(e);
}

TEST(NewTenancyWizard, OwnerIsolation) {
  SQLiteEnv e;
  newTenancyIsolationCases(e);
}

TEST(TenancyChecklist, MoveIn) {
  SQLiteEnv e;
  moveInCases(e);
}

TEST(TenancyChecklist, MoveInAustralia) {
  SQLiteEnv e;
  moveInAustraliaCases(e);
}

TEST(TenancyChecklist, OwnerIsolation) {
  SQLiteEnv e;
  checklistIsolationCases(e);
}

TEST(MoveOutChecklist, Saves) {
  SQLiteEnv e;
  moveOutCases(e);
}

TEST(MoveOutChecklist, Australia) {
  SQLiteEnv e;
  moveOutAustraliaCases(e);
}

TEST(EndTenancyPicker, PicksAndIsolation) {
  SQLiteEnv e;
  endTenancyPickerCases(e);
}

TEST(TenancyForm, ManyPropertiesPickThePropertyBySearch) {
  SQLiteEnv e;
  tenancyFormPropertyPickerCases(e);
}

TEST(TenancyForm, NewTenancyWizardManyPropertiesAndTenantsBySearch) {
  SQLiteEnv e;
  newTenancyWizardPickerCases(e);
}

TEST(TenancyForm, EndTenancyManyTenanciesBySearch) {
  SQLiteEnv e;
  endTenancyPickerSearchCases(e);
}

}  // namespace
// Outside the unnamed namespace, yet SQLiteEnv is still visible because it belongs to the same
// file.
TEST(TenancyForm, TenancySearchOrderAndMatch) {
  SQLiteEnv e;
  tenancySearchOrderCases(e);
}

}  // namespace wizardtest
