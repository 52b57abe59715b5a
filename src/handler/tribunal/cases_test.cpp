// The tribunal cases on SQLite.
#include "handler/tribunal/cases_cases_test.h"

#include "store/testing/testdb.h"

namespace tribunaltest {
namespace {

TEST(TribunalCases, CasePageDamageReportAndIsolation) {
  Env e;
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  t->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
               {kA, kB});
  caseCases(e);
}

TEST(TribunalCases, NewCaseFormTypeAheadPastTheList) {
  Env e;
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  t->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
               {kA, kB});
  pickerCases(e);
}

}  // namespace
}  // namespace tribunaltest
