// The notice pages on SQLite.
#include "handler/tenancies/notices_cases_test.h"
#include "store/testing/testdb.h"

namespace {

struct Lite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  noticetest::Harness f{db.db(), a, b};
};

TEST(NoticesSQLite, Termination) {
  Lite l;
  noticetest::terminationCases(l.f);
}
TEST(NoticesSQLite, Entry) {
  Lite l;
  noticetest::entryCases(l.f);
}
TEST(NoticesSQLite, Emailed) {
  Lite l;
  noticetest::emailCases(l.f);
}
TEST(NoticesSQLite, MailedFixedTermAndBreach) {
  Lite l;
  noticetest::mailedTermCases(l.f);
}
TEST(NoticesSQLite, FixedTerm) {
  Lite l;
  noticetest::fixedTermCases(l.f);
  noticetest::fixedTermMonthlyCase(l.f);
  noticetest::leapDayCase(l.f);
}
TEST(NoticesSQLite, Welcome) {
  Lite l;
  noticetest::welcomeCases(l.f);
}
TEST(NoticesSQLite, Breach) {
  Lite l;
  noticetest::breachCases(l.f);
}
TEST(NoticesSQLite, TodayIsThePropertys) {
  Lite l;
  noticetest::todayCases(l.f);
}

TEST(NoticesSQLite, FieldRefusals) {
  Lite l;
  noticetest::fieldRefusalCases(l.f);
}

}  // namespace
