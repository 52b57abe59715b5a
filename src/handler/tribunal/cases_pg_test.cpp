// The tribunal cases on PostgreSQL with row-level security, as the application role.
#include "handler/tribunal/cases_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace tribunaltest {
namespace {

TEST(TribunalCasesOnPostgres, CasePageDamageReportAndIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("tribunal", kA, kB, &e.clock);
  e.start(pg.get());
  caseCases(e);
}

TEST(TribunalCasesOnPostgres, NewCaseFormTypeAheadPastTheList) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("tribunal", kA, kB, &e.clock);
  e.start(pg.get());
  pickerCases(e);
}

}  // namespace
}  // namespace tribunaltest
