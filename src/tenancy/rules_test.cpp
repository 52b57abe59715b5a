#include <gtest/gtest.h>

#include "tenancy/current.h"
#include "tenancy/reminder_rules.h"
#include "tenancy/rent_increase.h"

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
      {std::nullopt, "2026-03-01", true},  {"2026-03-01", "2026-03-01", true},  {"2026-03-02", "2026-03-01", true},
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
  const jurisdiction::Config& nz = jurisdiction::GetByCode("NZ");
  EXPECT_EQ(S(FixedTermDue(end, today)), "2026-12-31");
  EXPECT_EQ(S(RentReviewDue(nz, start, today)), "2027-03-01");
  RentNotice n = RentNoticeDates(nz, start);
  EXPECT_EQ(S(n.deadline), "2026-12-31");
  EXPECT_EQ(RentNoticeBody(nz, n.effective),
            "To increase rent from 1 March 2027, you must serve written notice by this date (60 days required).");
  EXPECT_EQ(S(InspectionDue(nz, start, today)), "2026-06-01");
  EXPECT_EQ(S(BondDue(start, nz)), "2026-04-01");
  EXPECT_EQ(BondBody(nz),
            "Bond must be lodged with Tenancy Services (MBIE) within 23 working days of receiving it. Check if this "
            "has been done and update the tenancy record.");
  EXPECT_EQ(FixedTermBody(end, "abc"),
            "The fixed-term tenancy ends on 1 March 2027. Send the tenant an end-of-fixed-term notice with renewal "
            "options.\n/app/tenancies/abc/fixed-term-notice");
}

TEST(ReminderRules, DatesThatHaveBegunBecomeToday) {
  rent::Date today = D("2026-03-01");
  EXPECT_EQ(S(FixedTermDue(D("2026-03-11"), today)), "2026-03-01");  // ends in 10 days
  EXPECT_EQ(S(FixedTermDue(D("2026-05-30"), today)), "2026-03-31");  // ends in 90 days
  const jurisdiction::Config& nz = jurisdiction::GetByCode("NZ");
  EXPECT_EQ(S(RentReviewDue(nz, D("2024-06-01"), today)), "2026-03-01");
  // Inspections count from the start: 31 January gives 30 April, then 31 July.
  EXPECT_EQ(S(InspectionDue(nz, D("2025-01-31"), D("2025-06-10"))), "2025-07-31");
}

TEST(ReminderRules, BondLodgementCountsTheLawsDays) {
  const struct {
    const char *code, *start, *due;
  } cases[] = {
      // New Zealand: 23 working days; the last lawful day, not start + 23 calendar days.
      {"NZ", "2026-03-02", "2026-04-02"},
      // Over Easter: Good Friday 3 April and Easter Monday 6 April 2026 are not counted.
      {"NZ", "2026-03-20", "2026-04-24"},
      // The summer break (25 December to 15 January) is not counted.
      {"NZ", "2019-12-20", "2020-02-14"},
      // Western Australia: 14 calendar days.
      {"WA", "2026-03-02", "2026-03-16"},
      // New South Wales: 10 working days, Monday to Friday.
      {"NSW", "2026-03-06", "2026-03-20"},
      // Working days skip the state's public holidays: the King's Birthday, Monday 8 June 2026.
      {"NSW", "2026-06-01", "2026-06-16"},
      {"VIC", "2026-06-01", "2026-06-16"},
      // Tasmania: 3 working days; Eight Hours Day, Monday 9 March 2026.
      {"TAS", "2026-03-06", "2026-03-12"},
      // Queensland counts calendar days, holidays and all.
      {"QLD", "2026-06-01", "2026-06-11"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S(BondDue(D(c.start), jurisdiction::GetByCode(c.code))), c.due) << c.code << c.start;
  EXPECT_NE(BondBody(jurisdiction::GetByCode("NSW")).find("within 10 working days"), std::string::npos);
  EXPECT_NE(BondBody(jurisdiction::GetByCode("WA")).find("within 14 days"), std::string::npos);
}

TEST(ReminderRules, ShortTenanciesAndJurisdictions) {
  EXPECT_TRUE(TooShortForRentReminders(D("2026-03-01"), D("2026-09-01")));
  EXPECT_FALSE(TooShortForRentReminders(D("2026-03-01"), D("2027-03-01")));
  EXPECT_FALSE(TooShortForRentReminders(D("2026-03-01"), std::nullopt));
  EXPECT_FALSE(TooShortForRentReminders(std::nullopt, D("2026-04-01")));
  // The Northern Territory: six months between increases, 30 days' notice.
  EXPECT_EQ(S(RentNoticeDates(jurisdiction::GetByCode("NT"), D("2026-03-01")).deadline), "2026-08-02");
  EXPECT_EQ(BodyDate(D("2025-03-05")), "5 March 2025");
}

TEST(ReminderRules, BondCapInWeeksOrAMonthsRent) {
  // The rent as set in its own period; the cap is worked out from the year's rent, rounded down.
  const struct {
    const char* code;
    std::int64_t weekly, perPeriod;
    const char* frequency;
    std::optional<std::int64_t> cap;
    int months;
  } cases[] = {
      {"NSW", 50000, 0, "weekly", 200000, 0},  // four weeks' rent
      {"NT", 50000, 0, "weekly", 200000, 0},
      // $2,173.33 a month: four weeks are 2,173.33 x 12 / 13 = $2,006.15 (not 4 x a rounded $501.54).
      {"NSW", 50154, 217333, "monthly", 200615, 0},
      {"NZ", 50154, 217333, "monthly", 200615, 0},
      // $1,000 a fortnight is $500 a week.
      {"NSW", 50000, 100000, "fortnightly", 200000, 0},
      // Victoria: one month's rent ($500 a week is $2,166.66 a month, rounded down) up to $900 a
      // week; none above; a monthly rent is its own month.
      {"VIC", 50000, 0, "weekly", 216666, 1},
      {"VIC", 90000, 0, "weekly", 390000, 1},
      {"VIC", 90001, 0, "weekly", std::nullopt, 0},
      {"VIC", 50154, 217333, "monthly", 217333, 1},
      {"NSW", 0, 0, "weekly", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const rent::RentChange row{D("2026-01-01"), c.weekly, c.perPeriod, c.frequency};
    auto cap = BondCapAt(jurisdiction::GetByCode(c.code), row);
    ASSERT_EQ(cap.has_value(), c.cap.has_value()) << c.code << c.weekly;
    if (!cap) continue;
    EXPECT_EQ(cap->cents, *c.cap) << c.code << c.weekly << c.frequency;
    EXPECT_EQ(cap->months, c.months) << c.code << c.weekly;
  }
}

// Each rent-increase rule from the jurisdiction's record: the notice (days, or Queensland's
// months) counted from receipt, its inverse for the reminder's "serve by", the interval between
// increases and the texts that state them.
TEST(RentIncreaseRules, NoticeIntervalAndTexts) {
  const struct {
    const char *code, *received, *noticeEnd, *effective, *serveBy, *last, *allowedFrom, *notice, *interval;
  } cases[] = {
      {"NZ", "2027-01-18", "2027-03-19", "2027-06-01", "2027-04-02", "2026-08-10", "2027-08-10", "60 days",
       "once every 12 months"},
      // Two months, not 60 days: a 1 June increase needs receipt by 1 April.
      {"QLD", "2027-01-31", "2027-03-31", "2027-06-01", "2027-04-01", "2026-08-10", "2027-08-10", "2 months",
       "once every 12 months"},
      {"QLD", "2026-12-31", "2027-02-28", "2027-04-30", "2027-02-28", "2026-08-31", "2027-08-31", "2 months",
       "once every 12 months"},
      {"NT", "2027-01-18", "2027-02-17", "2027-06-01", "2027-05-02", "2026-08-10", "2027-02-10", "30 days",
       "once every 6 months"},
      {"ACT", "2027-01-18", "2027-03-15", "2027-06-01", "2027-04-06", "2026-08-10", "2027-08-10", "56 days",
       "once every 12 months"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.received);
    const jurisdiction::Config& rules = jurisdiction::GetByCode(c.code);
    EXPECT_EQ(S(RentIncreaseNoticeEnd(rules, D(c.received))), c.noticeEnd);
    EXPECT_EQ(S(RentIncreaseServeBy(rules, D(c.effective))), c.serveBy);
    // The serve-by date is the last receipt that still reaches the date.
    EXPECT_LE(RentIncreaseNoticeEnd(rules, D(c.serveBy)), D(c.effective));
    EXPECT_GT(RentIncreaseNoticeEnd(rules, D(c.serveBy) + std::chrono::days{1}), D(c.effective));
    EXPECT_EQ(S(RentIncreaseAllowedFrom(rules, D(c.last))), c.allowedFrom);
    EXPECT_EQ(RentIncreaseNoticeText(rules), c.notice);
    EXPECT_EQ(RentIncreaseIntervalText(rules), c.interval);
    // The earliest increase is the later of both; a fixed term's end can only make it later.
    EXPECT_EQ(EarliestRentIncrease(rules, D(c.received), D(c.last)), std::max(D(c.noticeEnd), D(c.allowedFrom)));
    EXPECT_EQ(EarliestRentIncrease(rules, D(c.received), std::nullopt), D(c.noticeEnd));
    // The change starts the periodic tenancy: the day after the term's end, never its last day.
    EXPECT_EQ(RentChangeAtTermEnd(rules, D("2030-01-01"), D(c.received)), D("2030-01-02"));
    EXPECT_EQ(RentChangeAtTermEnd(rules, D("2020-01-01"), D(c.received)), D(c.noticeEnd));
    EXPECT_EQ(RentIncreaseAtTermEnd(rules, D("2030-01-01"), D(c.received), D(c.last)), D("2030-01-02"));
    EXPECT_EQ(RentIncreaseAtTermEnd(rules, D("2020-01-01"), D(c.received), D(c.last)),
              std::max(D(c.noticeEnd), D(c.allowedFrom)));
  }
  // A term of 2 February 2026 to 1 February 2027 at the rent of its start, offered in person on 28
  // December 2026: the increase waits for 60 days from receipt, past both the end and the year.
  EXPECT_EQ(S(RentIncreaseAtTermEnd(jurisdiction::GetByCode("NZ"), D("2027-02-01"), D("2026-12-28"), D("2026-02-02"))),
            "2027-02-26");
  // Received on 1 November 2026: the year since the last change and the periodic tenancy's first
  // day, 2 February 2027, decide it.
  EXPECT_EQ(S(RentIncreaseAtTermEnd(jurisdiction::GetByCode("NZ"), D("2027-02-01"), D("2026-11-01"), D("2026-02-02"))),
            "2027-02-02");
  // A term ending 31 March 2027, offered in good time: the rise takes effect on 1 April, not 31 March.
  EXPECT_EQ(S(RentIncreaseAtTermEnd(jurisdiction::GetByCode("NZ"), D("2027-03-31"), D("2026-12-01"), std::nullopt)),
            "2027-04-01");
}

// The reminders' law texts and intervals follow the property's record.
TEST(ReminderRules, InspectionAndReviewFollowTheRecord) {
  const struct {
    const char *code, *notice, *limit;
    int months;
    const char* reviewDue;
  } cases[] = {
      {"NZ", "48 hours", "at most once every 4 weeks", 3, "2027-03-01"},
      {"NSW", "7 days", "at most 4 times in 12 months", 3, "2027-03-01"},
      {"VIC", "7 days", "at most once every 6 months", 6, "2027-03-01"},
      {"ACT", "7 days", "at most twice in 12 months", 6, "2027-03-01"},
      {"NT", "7 days", "at most once every 3 months", 3, "2026-09-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const jurisdiction::Config& rules = jurisdiction::GetByCode(c.code);
    const std::string body = InspectionBody(rules);
    EXPECT_NE(body.find(std::string("at least ") + c.notice + "' written notice"), std::string::npos) << body;
    EXPECT_NE(body.find(c.limit), std::string::npos) << body;
    EXPECT_NE(body.find(rules.PrimaryLegislation), std::string::npos) << body;
    EXPECT_EQ(InspectionIntervalMonths(rules), c.months);
    EXPECT_EQ(S(InspectionDue(rules, D("2026-03-01"), D("2026-03-01"))), S(rent::AddMonths(D("2026-03-01"), c.months)));
    EXPECT_EQ(S(RentReviewDue(rules, D("2026-03-01"), D("2026-03-01"))), c.reviewDue);
    EXPECT_NE(RentReviewBody(rules).find(RentIncreaseIntervalText(rules)), std::string::npos);
  }
}
