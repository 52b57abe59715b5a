// The inspection cases on SQLite.
#include "handler/inspections/inspections_cases.h"

#include "store/testing/testdb.h"

namespace insptest {
namespace {

// Runs the inspection cases against SQLite, with a test database built anew for every test.
// SQLITE_CASE builds a SQLiteEnv, whose constructor starts the environment on that database and
// adds two owners, and then calls the case function with it.
struct SQLiteEnv : Env {
  // The clock belongs to the Env base, which is constructed before t, so its address is valid
  // here.
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    start(&t.db());
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

#define SQLITE_CASE(name, fn) \
  TEST(Inspections, name) {   \
    SQLiteEnv e;              \
    fn(e);                    \
  }

SQLITE_CASE(Create, createCases)
SQLITE_CASE(Checklist, templateCases)
SQLITE_CASE(List, listCases)
SQLITE_CASE(Items, itemCases)
SQLITE_CASE(TimesAndWindow, viewTimesCases)
SQLITE_CASE(TenancyTab, tenancyTabCases)
SQLITE_CASE(OwnerIsolation, isolationCases)
SQLITE_CASE(Complete, completeCases)
SQLITE_CASE(RoutineReminderFollowsTheLaw, routineIntervalCases)
SQLITE_CASE(Token, tokenCases)
SQLITE_CASE(SignOff, signoffCases)
SQLITE_CASE(EntryNotice, noticeCases)
SQLITE_CASE(Comparison, comparisonCases)
SQLITE_CASE(BlankForm, blankFormCases)
SQLITE_CASE(ManyPropertiesPickedBySearch, propertyPickerCases)

}  // namespace
}  // namespace insptest
