// Deemed receipt, working days and notice-period dates.
#include "jurisdiction/service.h"

#include <gtest/gtest.h>

namespace jurisdiction {
namespace {
namespace chr = std::chrono;

Date d(std::string_view ymd) { return *parseDate(ymd); }

chr::minutes at(int h, int m) { return chr::hours{h} + chr::minutes{m}; }

TEST(ServiceDates, TerminationVacateDates) {
  // A period of N days after receipt R ends with day R + N: the tenant vacates by then.
  struct Row {
    const char* code;
    int days;
    const char* served;
    ServiceMethod method;
    chr::minutes time;
    const char* received;
    const char* vacate;
  };
  using M = ServiceMethod;
  const Row rows[] = {
      {"NZ", 90, "2025-03-10", M::InPerson, at(9, 0), "2025-03-10", "2025-06-08"},
      {"NZ", 90, "2025-03-10", M::Email, at(16, 59), "2025-03-10", "2025-06-08"},
      {"NZ", 90, "2025-03-10", M::Email, at(17, 0), "2025-03-11", "2025-06-09"},
      {"NZ", 90, "2025-03-10", M::Letterbox, at(9, 0), "2025-03-12", "2025-06-10"},
      {"NZ", 90, "2025-03-10", M::Post, at(9, 0), "2025-03-14", "2025-06-12"},
      {"NZ", 90, "2026-12-18", M::Email, at(16, 0), "2026-12-18", "2027-03-18"},
      // Good Friday, Easter Monday, then Anzac Day inside the four working days.
      {"NZ", 42, "2025-04-17", M::Post, at(9, 0), "2025-04-28", "2025-06-09"},
      // Sent on a Friday evening: the next working day is Monday.
      {"NZ", 14, "2025-03-14", M::Email, at(18, 0), "2025-03-17", "2025-03-31"},
      // The King's Birthday (2 June 2025) is not a working day.
      {"NZ", 90, "2025-05-30", M::Letterbox, at(9, 0), "2025-06-04", "2025-09-02"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.code) + " " + r.served + " " + std::string(serviceMethodValue(r.method)));
    auto got = deemedReceipt(GetByCode(r.code), {d(r.served), r.method, r.time});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(dateText(*got), r.received);
    EXPECT_EQ(dateText(noticePeriodEnd(*got, r.days)), r.vacate);
  }
}

TEST(ServiceDates, EntryCountsHoursFromServiceWithinEntryHours) {
  struct Row {
    const char* code;
    const char* served;
    ServiceMethod method;
    chr::minutes time;
    const char* day;
    chr::minutes earliest;
  };
  using M = ServiceMethod;
  const Row rows[] = {
      // New Zealand, 48 hours, entry 08:00 to 19:00: Friday 09:00 in person gives Sunday 09:00.
      {"NZ", "2026-12-18", M::InPerson, at(9, 0), "2026-12-20", at(9, 0)},
      {"NZ", "2026-12-18", M::InPerson, at(18, 30), "2026-12-20", at(18, 30)},
      {"NZ", "2026-12-18", M::InPerson, at(20, 0), "2026-12-21", at(8, 0)},
      {"NZ", "2026-12-18", M::InPerson, at(6, 0), "2026-12-20", at(8, 0)},
      // Deemed received on a later day (posted Monday, received Friday): counted from that day's end.
      {"NZ", "2025-03-10", M::Post, at(9, 0), "2025-03-17", at(8, 0)},
      // Tasmania 24 hours; Queensland, Victoria and New South Wales 7 days.
      {"TAS", "2025-03-10", M::InPerson, at(9, 0), "2025-03-11", at(9, 0)},
      {"QLD", "2025-03-10", M::Email, at(20, 0), "2025-03-18", at(8, 0)},
      {"VIC", "2025-03-10", M::InPerson, at(11, 0), "2025-03-17", at(11, 0)},
      {"NSW", "2025-03-10", M::Email, at(10, 0), "2025-03-17", at(10, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.code) + " " + r.served + " " + std::to_string(r.time.count()));
    const Config& c = GetByCode(r.code);
    const Service s{d(r.served), r.method, r.time};
    const LocalMoment m = earliestEntry(c, s, *deemedReceipt(c, s));
    EXPECT_EQ(dateText(m.Day), r.day);
    EXPECT_EQ(m.Time, r.earliest);
  }
  EXPECT_EQ(GetByCode("NZ").InspectionNoticeDays, 2);
  EXPECT_EQ(GetByCode("TAS").InspectionNoticeDays, 1);
  EXPECT_EQ(GetByCode("QLD").InspectionNoticeDays, 7);
  EXPECT_EQ(GetByCode("NSW").InspectionNoticeDays, 7);
}

TEST(ServiceDates, PostIsReceivedTheFourthWorkingDay) {
  // Posted in New Zealand on 10 March: received 14 March.
  EXPECT_EQ(dateText(*deemedReceipt(GetByCode("NZ"), {d("2025-03-10"), ServiceMethod::Post, {}})), "2025-03-14");
}

TEST(ServiceDates, AustraliaOffersNoPostOrLetterbox) {
  for (const char* code : {"QLD", "NSW", "VIC", "SA", "WA", "TAS", "NT", "ACT"}) {
    SCOPED_TRACE(code);
    const Config& c = GetByCode(code);
    EXPECT_FALSE(deemedReceipt(c, {d("2025-03-10"), ServiceMethod::Post, {}}));
    EXPECT_FALSE(deemedReceipt(c, {d("2025-03-10"), ServiceMethod::Letterbox, {}}));
    EXPECT_EQ(dateText(*deemedReceipt(c, {d("2025-03-08"), ServiceMethod::Email, at(23, 0)})), "2025-03-08");
  }
  EXPECT_EQ(serviceMethods(GetByCode("NZ")).size(), 4u);
}

TEST(ServiceDates, NZWorkingDays) {
  const std::pair<const char*, bool> rows[] = {
      {"2025-03-10", true},   // a Monday
      {"2025-03-15", false},  // Saturday
      {"2025-02-06", false},  // Waitangi Day
      {"2027-02-08", false},  // Waitangi Day 2027 is a Saturday: Monday 8th off
      {"2027-02-09", true},   // the Tuesday after
      {"2021-02-08", false},  // Waitangi Day 2021 is a Saturday: Monday 8th off
      {"2026-04-27", false},  // Anzac Day 2026 is a Saturday: Monday 27th off
      {"2020-04-27", false},  // and 2020's
      {"2025-04-18", false},  // Good Friday
      {"2025-04-21", false},  // Easter Monday
      {"2024-03-29", false},  // Good Friday 2024
      {"2024-04-01", false},  // Easter Monday 2024
      {"2025-06-02", false},  // the King's Birthday
      {"2025-06-20", false},  // Matariki
      {"2026-07-10", false},  // Matariki 2026
      {"2025-10-27", false},  // Labour Day
      {"2025-10-20", true},   // the Monday before
      {"2025-12-24", true},   // Christmas Eve
      {"2025-12-25", false},  // Christmas Day, the start of the summer break
      {"2026-01-15", false},  // the break's last day
      {"2026-01-16", true},   // the day after it
      {"2025-01-29", true},   // Auckland's anniversary is regional: it counts
  };
  for (auto [date, working] : rows) {
    SCOPED_TRACE(date);
    EXPECT_EQ(isNZWorkingDay(d(date)), working);
  }
  EXPECT_EQ(dateText(easterSunday(2025)), "2025-04-20");
  EXPECT_EQ(dateText(easterSunday(2024)), "2024-03-31");
  EXPECT_EQ(dateText(easterSunday(2038)), "2038-04-25");
  // Across the summer close-down: served 23 December, letterbox.
  EXPECT_EQ(dateText(nzWorkingDayAfter(d("2025-12-23"), 2)), "2026-01-16");
  // Rent due Monday 25 March 2024 is 3 working days in arrear on Easter Monday, 5 on 3 April.
  EXPECT_EQ(nzWorkingDaysBetween(d("2024-03-25"), d("2024-04-01")), 3);
  EXPECT_EQ(nzWorkingDaysBetween(d("2024-03-25"), d("2024-04-03")), 5);
  EXPECT_EQ(nzWorkingDaysBetween(d("2024-03-25"), d("2024-03-25")), 0);
  EXPECT_EQ(nzWorkingDaysBetween(d("2024-03-25"), d("2024-03-20")), 0);
}

// Matariki as the statute schedules it, each year's one Friday off, to the schedule's last year;
// beyond it a working day is not guessed.
TEST(ServiceDates, MatarikiToTheEndOfTheSchedule) {
  const char* scheduled[] = {"2022-06-24", "2023-07-14", "2024-06-28", "2025-06-20", "2026-07-10", "2027-06-25",
                             "2028-07-14", "2029-07-06", "2030-06-21", "2031-07-11", "2032-07-02", "2033-06-24",
                             "2034-07-07", "2035-06-29", "2036-07-18", "2037-07-10", "2038-06-25", "2039-07-15",
                             "2040-07-06", "2041-07-19", "2042-07-11", "2043-07-03", "2044-06-24", "2045-07-07",
                             "2046-06-29", "2047-07-19", "2048-07-03", "2049-06-25", "2050-07-15", "2051-06-30",
                             "2052-06-21"};
  for (const char* date : scheduled) {
    SCOPED_TRACE(date);
    const Date m = d(date);
    EXPECT_EQ(std::chrono::weekday{std::chrono::sys_days{m}}, std::chrono::Friday);
    EXPECT_FALSE(isNZWorkingDay(m));
    EXPECT_TRUE(isNZWorkingDay(addDays(m, -7)));  // the Friday before is an ordinary one
  }
  EXPECT_TRUE(isNZWorkingDay(d("2021-07-02")));  // no Matariki holiday before 2022
  EXPECT_EQ(dateText(nzCalendarEnd()), "2052-12-31");
  // Posted on Thursday 20 June 2052: Matariki on the Friday, received Thursday 27th.
  const Config& nz = GetByCode("NZ");
  EXPECT_EQ(dateText(*deemedReceipt(nz, {d("2052-06-20"), ServiceMethod::Post, {}})), "2052-06-27");
  // Past the schedule: refused, not guessed; methods that count no working days still answer.
  EXPECT_THROW(isNZWorkingDay(d("2053-06-20")), std::out_of_range);
  EXPECT_THROW(deemedReceipt(nz, {d("2052-12-31"), ServiceMethod::Letterbox, {}}), std::out_of_range);
  EXPECT_EQ(dateText(*deemedReceipt(nz, {d("2060-03-01"), ServiceMethod::InPerson, {}})), "2060-03-01");
  EXPECT_EQ(dateText(*deemedReceipt(GetByCode("VIC"), {d("2060-03-01"), ServiceMethod::Email, std::chrono::hours{18}})),
            "2060-03-01");
}

TEST(ServiceDates, CalendarHelpers) {
  EXPECT_EQ(daysBetween(d("2025-03-10"), d("2025-04-07")), 28);
  EXPECT_EQ(daysBetween(d("2025-03-10"), d("2025-03-09")), -1);
  // Daylight saving ends in New Zealand on 6 April 2025: still one day.
  EXPECT_EQ(daysBetween(d("2025-04-05"), d("2025-04-06")), 1);
  for (const char* bad : {"", "2025-3-10", "2025-02-29", "2025-13-01", "2025-03-1x", "20250310xx", " 2025-03-10"})
    EXPECT_FALSE(parseDate(bad)) << bad;
  EXPECT_EQ(parseServiceMethod("post"), ServiceMethod::Post);
  EXPECT_FALSE(parseServiceMethod("Post"));
}

TEST(PublicHolidays, EachStateKeepsItsOwnDays) {
  const struct {
    const char* code;
    const char* day;
    bool holiday;
  } rows[] = {
      // Australia Day, Tuesday 26 January 2027, in every state; on Sunday 26 January 2025, the Monday.
      {"QLD", "2027-01-26", true},
      {"NSW", "2027-01-26", true},
      {"VIC", "2027-01-26", true},
      {"SA", "2027-01-26", true},
      {"WA", "2027-01-26", true},
      {"TAS", "2027-01-26", true},
      {"NT", "2027-01-26", true},
      {"ACT", "2027-01-26", true},
      {"NSW", "2025-01-27", true},
      // Christmas 2027 on a Saturday, Boxing Day on the Sunday: Monday 27 and Tuesday 28 December.
      {"VIC", "2027-12-27", true},
      {"VIC", "2027-12-28", true},
      {"VIC", "2027-12-29", false},
      // The King's Birthday: second Monday in June, Queensland the first in October, WA proclaimed.
      {"NSW", "2026-06-08", true},
      {"QLD", "2026-06-08", false},
      {"QLD", "2026-10-05", true},
      {"WA", "2026-06-08", false},
      {"WA", "2026-06-01", true},
      {"WA", "2026-09-28", true},
      // Labour Day differs; Melbourne Cup, Canberra Day, Reconciliation Day, Picnic Day.
      {"VIC", "2026-03-09", true},
      {"NSW", "2026-03-09", false},
      {"NSW", "2026-10-05", true},
      {"VIC", "2026-11-03", true},
      {"NSW", "2026-11-03", false},
      {"ACT", "2026-03-09", true},
      {"ACT", "2026-06-01", true},
      {"NT", "2026-08-03", true},
      {"NSW", "2026-08-03", false},
      // Easter 2026 (5 April): Saturday in NSW but not Tasmania; Anzac Day moved in WA only.
      {"NSW", "2026-04-04", true},
      {"TAS", "2026-04-04", false},
      {"TAS", "2026-04-06", true},
      {"WA", "2026-04-27", true},
      {"NSW", "2026-04-27", false},
      // New Zealand keeps its own working days (isNZWorkingDay), no list here.
      {"NZ", "2026-02-06", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(isPublicHoliday(GetByCode(r.code), d(r.day)), r.holiday) << r.code << " " << r.day;
}

TEST(PublicHolidays, EntryDaysFollowEachAct) {
  using Bar = EntryDayBar;
  const struct {
    const char* code;
    Bar sunday, australiaDay;
  } rows[] = {
      // Sunday 24 January 2027 and Australia Day, Tuesday 26 January 2027.
      {"NSW", Bar::Sunday, Bar::PublicHoliday},
      {"QLD", Bar::Sunday, Bar::PublicHoliday},
      {"SA", Bar::Sunday, Bar::PublicHoliday},
      {"WA", Bar::Sunday, Bar::PublicHoliday},
      {"ACT", Bar::Sunday, Bar::PublicHoliday},
      {"VIC", Bar::None, Bar::PublicHoliday},
      {"TAS", Bar::None, Bar::None},
      {"NT", Bar::None, Bar::None},
      {"NZ", Bar::None, Bar::None},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(entryDayBar(GetByCode(r.code), d("2027-01-24")), r.sunday) << r.code;
    EXPECT_EQ(entryDayBar(GetByCode(r.code), d("2027-01-26")), r.australiaDay) << r.code;
    EXPECT_EQ(entryDayBar(GetByCode(r.code), d("2027-01-25")), Bar::None) << r.code;
    if (r.australiaDay != Bar::None) {
      EXPECT_FALSE(GetByCode(r.code).EntryDaysLegRef.empty()) << r.code;
    }
  }
}

TEST(PublicHolidays, RepairsGiveTheirOwnNotice) {
  const Config& nz = GetByCode("NZ");
  EXPECT_EQ(entryNoticeHours(nz, EntryPurpose::Repairs), 24);     // s48: 24 hours for repairs
  EXPECT_EQ(entryNoticeHours(nz, EntryPurpose::Inspection), 48);  // 48 hours for an inspection
  EXPECT_EQ(entryNoticeHours(GetByCode("NSW"), EntryPurpose::Repairs), 48);
  EXPECT_EQ(entryNoticeHours(GetByCode("NSW"), EntryPurpose::Other), 7 * 24);
  EXPECT_EQ(entryNoticeHours(GetByCode("WA"), EntryPurpose::Repairs), 72);
  // No repair figure held (the ACT): the entry notice's period.
  EXPECT_EQ(entryNoticeHours(GetByCode("ACT"), EntryPurpose::Repairs), 7 * 24);
  EXPECT_EQ(noticeHoursText(24), "24 hours");
  EXPECT_EQ(noticeHoursText(72), "72 hours");
  EXPECT_EQ(noticeHoursText(168), "7 days");
  EXPECT_EQ(entryPurposeOf("maintenance"), EntryPurpose::Repairs);
  EXPECT_EQ(entryPurposeOf("Gutters"), EntryPurpose::Other);
  // New Zealand: a viewing for prospective tenants or buyers needs the tenant's consent.
  EXPECT_TRUE(entryNeedsConsent(nz, EntryPurpose::Viewing));
  EXPECT_FALSE(entryNeedsConsent(nz, EntryPurpose::Repairs));
  EXPECT_FALSE(entryNeedsConsent(GetByCode("NSW"), EntryPurpose::Viewing));
  // Served Friday 09:00 in person for repairs: Saturday 09:00, not Sunday.
  const Service fri{d("2026-03-06"), ServiceMethod::InPerson, at(9, 0)};
  const auto repairs = earliestEntry(nz, fri, d("2026-03-06"), entryNoticeHours(nz, EntryPurpose::Repairs));
  EXPECT_EQ(dateText(repairs.Day), "2026-03-07");
  EXPECT_EQ(dateText(earliestEntry(nz, fri, d("2026-03-06")).Day), "2026-03-08");
}

}  // namespace
}  // namespace jurisdiction
