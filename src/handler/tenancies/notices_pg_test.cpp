// The notice pages on PostgreSQL with row-level security.
#include "handler/tenancies/notices_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000f2";

struct PG {
  runtime::FakeClock clock{noticetest::kMonday};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("notices", kA, kB, &clock);
  noticetest::Harness f{*db, kA, kB};
};

TEST(NoticesPostgres, Termination) {
  PG p;
  noticetest::terminationCases(p.f);
}
TEST(NoticesPostgres, Entry) {
  PG p;
  noticetest::entryCases(p.f);
}
TEST(NoticesPostgres, Emailed) {
  PG p;
  noticetest::emailCases(p.f);
}
TEST(NoticesPostgres, MailedFixedTermAndBreach) {
  PG p;
  noticetest::mailedTermCases(p.f);
}
TEST(NoticesPostgres, FixedTerm) {
  PG p;
  noticetest::fixedTermCases(p.f);
  noticetest::fixedTermMonthlyCase(p.f);
  noticetest::leapDayCase(p.f);
}
TEST(NoticesPostgres, Welcome) {
  PG p;
  noticetest::welcomeCases(p.f);
}
TEST(NoticesPostgres, Breach) {
  PG p;
  noticetest::breachCases(p.f);
}
TEST(NoticesPostgres, TodayIsThePropertys) {
  PG p;
  noticetest::todayCases(p.f);
}

TEST(NoticesPostgres, FieldRefusals) {
  PG p;
  noticetest::fieldRefusalCases(p.f);
}

}  // namespace
