// The notices of rent owed on SQLite.
#include "handler/tenancies/arrears_notices_cases.h"
#include "store/testing/testdb.h"

namespace {

// Runs the same shared cases on SQLite, with a new Lite for each test. Two owners are added to its
// test database, and the strings AddOwner returns go to the harness with it. Members are built in
// declared order, so db must stay above a and b, and f below all three.
struct Lite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  arrearstest::Harness f{db.db(), a, b};
};

TEST(OverdueNoticesSQLite, TrackerCountsWorkingDays) {
  Lite l;
  arrearstest::trackerCountsWorkingDaysCases(l.f);
}
TEST(OverdueNoticesSQLite, Record) {
  Lite l;
  arrearstest::recordCases(l.f);
}
TEST(OverdueNoticesSQLite, RecordWithoutDelivery) {
  Lite l;
  arrearstest::recordWithoutDeliveryCases(l.f);
}
TEST(OverdueNoticesSQLite, Window) {
  Lite l;
  arrearstest::windowCases(l.f);
}
TEST(OverdueNoticesSQLite, OwnerAndJurisdiction) {
  Lite l;
  arrearstest::overdueIsolationCases(l.f);
}

// Both cases share one harness, so the monthly case starts from whatever the first one left.
TEST(ArrearsNoticeSQLite, StatuteOfTheProperty) {
  Lite l;
  arrearstest::arrearsNoticeCases(l.f);
  arrearstest::arrearsNoticeMonthlyCase(l.f);
}
TEST(ArrearsNoticeSQLite, NoticeThatEndsTheTenancyNamesTheDayToVacate) {
  Lite l;
  arrearstest::arrearsNoticeEndsTenancyCases(l.f);
}
TEST(SendArrearsNoticeWizardSQLite, PicksAndIsolation) {
  Lite l;
  arrearstest::wizardCases(l.f);
}

}  // namespace
