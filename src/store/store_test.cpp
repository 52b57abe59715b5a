// Timestamp text. Typed scanning and row collection are part of the store contract
// (store_contract_test.cpp), run on every store.
#include "store/store.h"

#include <gtest/gtest.h>

namespace store {
namespace {

using namespace std::chrono;

// Checks FormatTime and ParseTime against each other and then ParseTime alone over a table of
// texts, where nullopt means that the text is refused.
TEST(Time, FormatIsUTCWithMicroseconds) {
  TimePoint t = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 123456789ns;
  EXPECT_EQ(FormatTime(t), "2025-03-01 14:05:09.123456");
  // Formatting cuts to microseconds instead of rounding: 123456789ns is written .123456, not
  // .123457, so the round trip gives the floored time.
  EXPECT_EQ(ParseTime(FormatTime(t)), floor<microseconds>(t));
}

TEST(Time, ParsesTheKnownLayouts) {
  TimePoint base = sys_days{2025y / 3 / 1} + 14h + 5min + 9s;
  struct {
    const char* text;
    std::optional<TimePoint> want;
  } cases[] = {
      {"2025-03-01 14:05:09", base},
      {"2025-03-01T14:05:09", base},
      {"2025-03-01T14:05:09Z", base},
      {"2025-03-01T14:05:09+13:00", base - 13h},
      {"2025-03-01T14:05:09.5-02:30", base + 500ms + 2h + 30min},
      {"2025-03-01", sys_days{2025y / 3 / 1}},
      {"2025-03-01 14:05:09.5 +1300 NZDT", base + 500ms - 13h},
      {"2025-03-01 14:05:09 +1300 NZDT", base - 13h},
      {"2025-03-01 14:05:09.123456789", base + 123456789ns},
      {"2025-03-01 14:05:09+13", base - 13h},
      {"yesterday", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-03-01 25:00:00", std::nullopt},
      {"2025-03-01 14:05:09 junk", std::nullopt},
  };
  // An offset is taken off to reach UTC, so 14:05:09+13:00 is 01:05:09, while -02:30 adds two and
  // a half hours.
  for (auto& c : cases) EXPECT_EQ(ParseTime(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace store
