/*
 * Pins the exact list of record types, the day on which the renewal colour changes, and the day
 * count that feeds it. The cases sit on both sides of each limit, so moving a limit by one day
 * fails a test.
 */
#include "model/property_records.h"

#include <gtest/gtest.h>

namespace model {
namespace {

TEST(PropertyRecords, TypesAreExact) {
  // Ties the list offered to the check: each offered type must be accepted.
  for (auto t : recordTypes()) EXPECT_TRUE(validRecordType(t)) << t;
  EXPECT_EQ(recordTypes().size(), 7u);
  for (const char* bad : {"Smoke_alarm", " smoke_alarm", "", "insurance "}) EXPECT_FALSE(validRecordType(bad)) << bad;
}

TEST(PropertyRecords, ExpiryClassByDaysLeft) {
  struct Case {
    bool has;
    int days;
    const char* want;
  } cases[] = {{false, -5, "text-gray-400"},
               {true, -1, "text-red-600 font-semibold"},
               {true, 0, "text-amber-700 font-medium"},
               {true, 30, "text-amber-700 font-medium"},
               {true, 31, "text-gray-600"}};
  // The first case has a negative day count but no expiry, which shows that HasExpiry wins over
  // the days.
  for (const auto& c : cases) {
    PropertyRecordRow r;
    r.HasExpiry = c.has;
    r.DaysToExpiry = c.days;
    EXPECT_EQ(recordExpiryClass(r), c.want) << c.days;
  }
}

TEST(PropertyRecords, CalendarDaysBetweenDates) {
  EXPECT_EQ(daysBetween("2026-04-04", "2026-04-05"), 1);  // across the end of NZ daylight saving
  EXPECT_EQ(daysBetween("2026-12-31", "2026-12-30"), -1);
  // 2024 is a leap year: 29 days lead to 1 March and one more to 2 March.
  EXPECT_EQ(daysBetween("2024-02-01", "2024-03-02"), 30);
  EXPECT_EQ(daysBetween("2024-02-01", "not a date"), std::nullopt);
}

}  // namespace
}  // namespace model
