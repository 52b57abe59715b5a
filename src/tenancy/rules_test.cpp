#include <gtest/gtest.h>

#include "tenancy/current.h"
#include "tenancy/reminder_rules.h"

using namespace tenancy;

namespace {
rent::Date D(const char* s) { return *rent::ParseDate(s); }
std::string S(rent::Date d) { return rent::FormatDate(d); }
}  // namespace

TEST(TenancyIsActive, EndDateAgainstToday) {
  struct Case {
    std::optional<std::string> end;
    const char* today;
    bool want;
  } cases[] = {
      {std::nullopt, "2026-03-01", true}, {"2026-03-01", "2026-03-01", true}, {"2026-03-02", "2026-03-01", true},
      {"2026-02-28", "2026-03-01", false}, {"01/03/2026", "2026-03-01", false}, {"", "2026-03-01", false},
      {"2026-03-05", "not a date", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TenancyIsActive(c.end, c.today), c.want) << c.end.value_or("none");
}

TEST(TenancyIsActive, SQL) {
  EXPECT_EQ(CurrentTenancySQL("t", 2), "(t.end_date IS NULL OR t.end_date >= $2::date)");
  EXPECT_EQ(CurrentOwnedTenancySQL("t", 1, 2),
            "((t.owner_id = $1::uuid AND t.end_date IS NULL) OR (t.owner_id = $1::uuid AND t.end_date >= $2::date))");
  EXPECT_EQ(ActiveTenancyFilterSQL("x", 1),
            "((x.end_date IS NULL OR x.end_date >= $1::date) AND x.activated_at IS NOT NULL)");
}

TEST(ReminderRules, NewZealandTenancyFromFirstMarch) {
  rent::Date start = D("2026-03-01"), today = D("2026-03-01"), end = D("2027-03-01");
  EXPECT_EQ(S(FixedTermDue(end, today)), "2026-12-31");
  EXPECT_EQ(S(RentReviewDue(start, today)), "2027-03-01");
  RentNotice n = RentNoticeDates(start, 12, 60);
  EXPECT_EQ(S(n.deadline), "2026-12-31");
  EXPECT_EQ(RentNoticeBody(n.effective, 60),
            "To increase rent from 1 March 2027, you must serve written notice by this date (60 days required).");
  EXPECT_EQ(S(InspectionDue(start, today)), "2026-06-01");
  EXPECT_EQ(S(BondDue(start, 23)), "2026-03-24");
  EXPECT_EQ(BondBody("Tenancy Services (MBIE)", 23),
            "Bond must be lodged with Tenancy Services (MBIE) within 23 days of receiving it. Check if this has "
            "been done and update the tenancy record.");
  EXPECT_EQ(FixedTermBody(end, "abc"),
            "The fixed-term tenancy ends on 1 March 2027. Send the tenant an end-of-fixed-term notice with renewal "
            "options.\n/app/tenancies/abc/fixed-term-notice");
}

TEST(ReminderRules, DatesThatHaveBegunBecomeToday) {
  rent::Date today = D("2026-03-01");
  EXPECT_EQ(S(FixedTermDue(D("2026-03-11"), today)), "2026-03-01");  // ends in 10 days
  EXPECT_EQ(S(FixedTermDue(D("2026-05-30"), today)), "2026-03-31");  // ends in 90 days
  EXPECT_EQ(S(RentReviewDue(D("2024-06-01"), today)), "2026-03-01");
  // Inspections step on from each previous date: 31 January gives 1 May, then 1 August.
  EXPECT_EQ(S(InspectionDue(D("2025-01-31"), D("2025-06-10"))), "2025-08-01");
  EXPECT_EQ(S(BondDue(D("2020-01-01"), 23)), "2020-01-24");
}

TEST(ReminderRules, ShortTenanciesAndJurisdictions) {
  EXPECT_TRUE(TooShortForRentReminders(D("2026-03-01"), D("2026-09-01")));
  EXPECT_FALSE(TooShortForRentReminders(D("2026-03-01"), D("2027-03-01")));
  EXPECT_FALSE(TooShortForRentReminders(D("2026-03-01"), std::nullopt));
  EXPECT_FALSE(TooShortForRentReminders(std::nullopt, D("2026-04-01")));
  // Western Australia: six months between increases, 60 days' notice; the Northern Territory 30 days.
  EXPECT_EQ(S(RentNoticeDates(D("2026-03-01"), 6, 60).deadline), "2026-07-03");
  EXPECT_EQ(S(RentNoticeDates(D("2026-03-01"), 6, 30).deadline), "2026-08-02");
  EXPECT_EQ(BodyDate(D("2025-03-05")), "5 March 2025");
}
