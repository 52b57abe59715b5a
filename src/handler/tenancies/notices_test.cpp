// The notice pages on SQLite.
#include "handler/tenancies/law_cases.h"
#include "handler/tenancies/notices_cases.h"
#include "store/testing/testdb.h"

namespace {

// Members are built in declaration order: the database first, then the two owners added to it,
// then the harness that uses all three. Moving f above a and b would pass it strings not yet
// constructed.
struct NoticesLite {
  storetest::TestDB db;
  // The ids come from AddOwner instead of being fixed constants, and the two addresses differ so
  // that the owners are distinct. a is initialised before b.
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  noticetest::Harness f{db.db(), a, b};
};

TEST(NoticesSQLite, Termination) {
  NoticesLite l;
  noticetest::terminationCases(l.f);
}
TEST(NoticesSQLite, Entry) {
  NoticesLite l;
  noticetest::entryCases(l.f);
  // Continues on the same database as entryCases, so it sees whatever that group wrote.
  noticetest::entryDayCases(l.f);
}
TEST(NoticesSQLite, Emailed) {
  NoticesLite l;
  noticetest::emailCases(l.f);
}
TEST(NoticesSQLite, MailedFixedTermAndBreach) {
  NoticesLite l;
  noticetest::mailedTermCases(l.f);
}
TEST(NoticesSQLite, FixedTerm) {
  NoticesLite l;
  // One database serves all three groups, in this order.
  noticetest::fixedTermCases(l.f);
  noticetest::fixedTermMonthlyCase(l.f);
  noticetest::leapDayCase(l.f);
}
TEST(NoticesSQLite, Welcome) {
  NoticesLite l;
  noticetest::welcomeCases(l.f);
}
TEST(NoticesSQLite, Breach) {
  NoticesLite l;
  noticetest::breachCases(l.f);
}
TEST(NoticesSQLite, TodayIsThePropertys) {
  NoticesLite l;
  noticetest::todayCases(l.f);
}

TEST(NoticesSQLite, FieldRefusals) {
  NoticesLite l;
  noticetest::fieldRefusalCases(l.f);
}

// The law of each page, with its data made through the application's pages.
struct LawLite {
  // A separate database for each law test, built in the same order as in NoticesLite; no clock is
  // passed in here.
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  lawtest::Harness f{db.db(), a, b};
};

TEST(LawSQLite, EachPageStatesItsStatesLaw) {
  LawLite l;
  lawtest::lawOfEachPageCases(l.f);
}
TEST(LawSQLite, RentIncreaseCountsFromReceipt) {
  LawLite l;
  lawtest::rentIncreaseReceiptCases(l.f);
}
TEST(LawSQLite, EntryCountsFromTheTimeOfService) {
  LawLite l;
  lawtest::entryServiceCases(l.f);
}
TEST(LawSQLite, RentRiseKeepsThePast) {
  LawLite l;
  lawtest::rentRiseCases(l.f);
}
TEST(LawSQLite, RecordedRiseStatesItsNotice) {
  LawLite l;
  lawtest::recordedRiseCases(l.f);
}

TEST(LawSQLite, TheLetterMailedIsTheLetterShown) {
  LawLite l;
  lawtest::mailedAsShownCases(l.f);
}
TEST(LawSQLite, TheLetterDownloadedIsTheLetterShown) {
  LawLite l;
  lawtest::downloadAsShownCases(l.f);
}
TEST(LawSQLite, ExpectedRentIsTheLedgers) {
  LawLite l;
  lawtest::expectedRentCases(l.f);
}

}  // namespace
