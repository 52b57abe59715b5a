// The model's date reader: valid calendar dates only, and only years the clock can hold.
#include "model/dates.h"

#include <gtest/gtest.h>

namespace model {
namespace {

TEST(ParseDate, ReadsCalendarDatesTheClockCanHold) {
  using namespace std::chrono;
  EXPECT_EQ(ParseDate("2024-02-29"), sys_days{2024y / February / 29});
  EXPECT_EQ(ParseDate("1678-01-01"), sys_days{1678y / January / 1});
  EXPECT_EQ(ParseDate("2261-12-31"), sys_days{2261y / December / 31});
  // Found by fuzzing: years outside the clock's range overflowed its nanosecond count.
  for (const char* bad : {"0000-01-01", "1677-12-31", "2262-04-12", "9999-12-31", "2023-02-29", "2024-13-01",
                          "2024-1-01", "2024-01-1x", "", "2024/01/01"})
    EXPECT_FALSE(ParseDate(bad)) << bad;
}

}  // namespace
}  // namespace model
