// The notices of rent owed on PostgreSQL with row-level security.
#include "handler/tenancies/arrears_notices_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Runs the shared arrears notice cases on PostgreSQL. Each test builds its own PG, whose store is
// opened with the two owner ids below, and passes its harness to case functions that the SQLite
// tests call too, so a new case function needs a call in both.
const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000f2";

struct PG {
  // Members are built in declared order: the store takes the clock's address and the harness is
  // made from the store, so the clock stays first and f last.
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("arrears_notices", kA, kB, &clock);
  arrearstest::Harness f{*db, kA, kB};
};

TEST(OverdueNoticesPostgres, TrackerCountsWorkingDays) {
  PG p;
  arrearstest::trackerCountsWorkingDaysCases(p.f);
}
TEST(OverdueNoticesPostgres, Record) {
  PG p;
  arrearstest::recordCases(p.f);
}
TEST(OverdueNoticesPostgres, RecordWithoutDelivery) {
  PG p;
  arrearstest::recordWithoutDeliveryCases(p.f);
}
TEST(OverdueNoticesPostgres, Window) {
  PG p;
  arrearstest::windowCases(p.f);
}
TEST(OverdueNoticesPostgres, OwnerAndJurisdiction) {
  PG p;
  arrearstest::overdueIsolationCases(p.f);
}

TEST(ArrearsNoticePostgres, StatuteOfTheProperty) {
  PG p;
  arrearstest::arrearsNoticeCases(p.f);
  arrearstest::arrearsNoticeMonthlyCase(p.f);
}
TEST(ArrearsNoticePostgres, NoticeThatEndsTheTenancyNamesTheDayToVacate) {
  PG p;
  arrearstest::arrearsNoticeEndsTenancyCases(p.f);
}
TEST(SendArrearsNoticeWizardPostgres, PicksAndIsolation) {
  PG p;
  arrearstest::wizardCases(p.f);
}

}  // namespace
