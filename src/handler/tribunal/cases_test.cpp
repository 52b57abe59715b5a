// The tribunal cases on SQLite.
#include "handler/tribunal/cases_cases.h"

#include "store/testing/testdb.h"

namespace tribunaltest {
namespace {

// The cases' environment on a migrated SQLite database with the two owners.
struct SQLiteEnv : Env {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    start(&t.db());
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

TEST(TribunalCases, CasePageDamageReportAndIsolation) {
  SQLiteEnv e;
  caseCases(e);
}

TEST(TribunalCases, NewCaseTenancyPickedBySearchPastAListsWorth) {
  SQLiteEnv e;
  newCasePickerCases(e);
}

}  // namespace
}  // namespace tribunaltest
