// The maintenance cases on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/maintenance/maintenance_cases.h"
#include "runtime/go.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace mainttest {
namespace {

struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  PGEnv() {
    pg = pgtest::OpenWithTwoOwners("maintenance", kA, kB, &clock);
    start(pg.get());
  }
  // A status change tells the tenant in a background task: it finishes before the store closes.
  ~PGEnv() { runtime::WaitForBackgroundTasks(std::chrono::seconds(10)); }
};

bool haveCluster() { return !pgtest::AdminURL().empty(); }

#define PG_CASE(name, fn)                                                           \
  TEST(MaintenanceOnPostgres, name) {                                               \
    ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)"; \
    PGEnv e;                                                                        \
    fn(e);                                                                          \
  }

PG_CASE(Create, createCases)
PG_CASE(List, listCases)
PG_CASE(Status, statusCases)
PG_CASE(Update, updateCases)
PG_CASE(CompletedCostPushedOnce, accountingCases)
PG_CASE(Delete, deleteCases)
PG_CASE(TenancyTabAndIsolation, tenancyAndIsolationCases)
PG_CASE(TenancyPickerByPropertyDate, pickerCases)
PG_CASE(SearchPickersForLargePortfolios, searchPickerCases)

}  // namespace
}  // namespace mainttest
