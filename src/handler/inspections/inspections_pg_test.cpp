// The inspection cases on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/inspections/inspections_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace insptest {
namespace {

// Runs the shared inspection cases against PostgreSQL. PG_CASE first asserts that an admin address
// for a cluster is set, then builds a PGEnv, whose constructor opens a store for two owners and
// passes it to start, and finally hands that environment to the case function.
struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  PGEnv() {
    // The store must be open before start gets its raw pointer; pg owns it for the life of the
    // environment.
    pg = pgtest::OpenWithTwoOwners("inspections", kA, kB, &clock);
    start(pg.get());
  }
};

bool haveCluster() { return !pgtest::AdminURL().empty(); }

// ASSERT_TRUE returns from the test body when it fails, so PGEnv is not built without a cluster.
#define PG_CASE(name, fn)                                                           \
  TEST(InspectionsOnPostgres, name) {                                               \
    ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)"; \
    PGEnv e;                                                                        \
    fn(e);                                                                          \
  }

PG_CASE(Create, createCases)
PG_CASE(Checklist, templateCases)
PG_CASE(List, listCases)
PG_CASE(Items, itemCases)
PG_CASE(TimesAndWindow, viewTimesCases)
PG_CASE(TenancyTab, tenancyTabCases)
PG_CASE(OwnerIsolation, isolationCases)
PG_CASE(Complete, completeCases)
PG_CASE(RoutineReminderFollowsTheLaw, routineIntervalCases)
PG_CASE(Token, tokenCases)
PG_CASE(SignOff, signoffCases)
PG_CASE(EntryNotice, noticeCases)
PG_CASE(Comparison, comparisonCases)
PG_CASE(BlankForm, blankFormCases)
PG_CASE(ManyPropertiesPickedBySearch, propertyPickerCases)

}  // namespace
}  // namespace insptest
