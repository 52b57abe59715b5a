// The tribunal cases on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/tribunal/cases_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace tribunaltest {
namespace {

// The cases' environment on a throwaway database of the test cluster with the two owners.
struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  explicit PGEnv(const std::string& name) {
    pg = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    start(pg.get());
  }
};

TEST(TribunalCasesOnPostgres, CasePageDamageReportAndIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("tribunal");
  caseCases(e);
}

TEST(TribunalCasesOnPostgres, NewCaseTenancyPickedBySearchPastAListsWorth) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGEnv e("tribunal_picker");
  newCasePickerCases(e);
}

}  // namespace
}  // namespace tribunaltest
