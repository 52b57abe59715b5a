// The notice pages on PostgreSQL with row-level security.
#include "handler/tenancies/law_cases.h"
#include "handler/tenancies/notices_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// The fixture hands this pair of ids to the opener and to the harness in the same order, so the
// harness acts as owners whose rows the opener set up.
const std::string kNoticesPgA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kNoticesPgB = "bbbbbbbb-0000-4000-8000-0000000000f2";

// Member order matters: the store is given the clock's address and the harness is built on the
// store. Members are constructed top to bottom and destroyed in reverse, so the harness goes
// first, then the store, then the clock.
struct NoticesPgPG {
  runtime::FakeClock clock{noticetest::kMonday};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("notices", kNoticesPgA, kNoticesPgB, &clock);
  noticetest::Harness f{*db, kNoticesPgA, kNoticesPgB};
};

TEST(NoticesPostgres, Termination) {
  NoticesPgPG p;
  noticetest::terminationCases(p.f);
}
TEST(NoticesPostgres, Entry) {
  NoticesPgPG p;
  noticetest::entryCases(p.f);
  // Runs on the harness entryCases has just used, so rows left by the first group are present for
  // the second.
  noticetest::entryDayCases(p.f);
}
TEST(NoticesPostgres, Emailed) {
  NoticesPgPG p;
  noticetest::emailCases(p.f);
}
TEST(NoticesPostgres, MailedFixedTermAndBreach) {
  NoticesPgPG p;
  noticetest::mailedTermCases(p.f);
}
TEST(NoticesPostgres, FixedTerm) {
  NoticesPgPG p;
  // The three groups share one harness and run in this order; a group that needs untouched data
  // belongs in its own TEST with its own fixture.
  noticetest::fixedTermCases(p.f);
  noticetest::fixedTermMonthlyCase(p.f);
  noticetest::leapDayCase(p.f);
}
TEST(NoticesPostgres, Welcome) {
  NoticesPgPG p;
  noticetest::welcomeCases(p.f);
}
TEST(NoticesPostgres, Breach) {
  NoticesPgPG p;
  noticetest::breachCases(p.f);
}
TEST(NoticesPostgres, TodayIsThePropertys) {
  NoticesPgPG p;
  noticetest::todayCases(p.f);
}

TEST(NoticesPostgres, FieldRefusals) {
  NoticesPgPG p;
  noticetest::fieldRefusalCases(p.f);
}

// The law of each page, with its data made through the application's pages.
struct LawPG {
  runtime::FakeClock clock{noticetest::kMonday};
  // Same construction order as NoticesPgPG, but opened under the name "law" and wrapped in the law
  // harness.
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("law", kNoticesPgA, kNoticesPgB, &clock);
  lawtest::Harness f{*db, kNoticesPgA, kNoticesPgB};
};

TEST(LawPostgres, EachPageStatesItsStatesLaw) {
  LawPG p;
  lawtest::lawOfEachPageCases(p.f);
}
TEST(LawPostgres, RentIncreaseCountsFromReceipt) {
  LawPG p;
  lawtest::rentIncreaseReceiptCases(p.f);
}
TEST(LawPostgres, EntryCountsFromTheTimeOfService) {
  LawPG p;
  lawtest::entryServiceCases(p.f);
}
TEST(LawPostgres, RentRiseKeepsThePast) {
  LawPG p;
  lawtest::rentRiseCases(p.f);
}
TEST(LawPostgres, RecordedRiseStatesItsNotice) {
  LawPG p;
  lawtest::recordedRiseCases(p.f);
}

TEST(LawPostgres, TheLetterMailedIsTheLetterShown) {
  LawPG p;
  lawtest::mailedAsShownCases(p.f);
}
TEST(LawPostgres, TheLetterDownloadedIsTheLetterShown) {
  LawPG p;
  lawtest::downloadAsShownCases(p.f);
}
TEST(LawPostgres, ExpectedRentIsTheLedgers) {
  LawPG p;
  lawtest::expectedRentCases(p.f);
}

}  // namespace
