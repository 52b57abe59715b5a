// The tenancy wizards and checklists on SQLite.
#include "handler/tenancies/wizards_cases_test.h"

#include "store/testing/testdb.h"

namespace wizardtest {
namespace {

struct SQLiteEnv : Env {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    init(&t.db());
    // The two owners under the fixed ids the cases use.
    t->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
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

}  // namespace
}  // namespace wizardtest
