// The text of an arrears reminder to a tenant and the money form it writes amounts in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tenancy {

// "$%d.%02d" of the whole dollars and the remaining cents, "-$%d.%02d" of the absolute value for a
// negative amount; no thousands separators (0 -> "$0.00", 45000 -> "$450.00").
std::string formatCents(std::int64_t cents);

struct AutoReminder {
  std::string subject;
  std::string body;  // plain text
};

struct ReminderFigures {
  std::string tenantName;
  std::string propertyAddress;
  std::int64_t expectedCents = 0;
  std::int64_t receivedCents = 0;
  std::int64_t arrearsCents = 0;
  std::int64_t daysOverdue = 0;
  std::string ownerName;
};

// The reminder of a stage of the arrears reminders. Only the first, friendly stage "day3" has a
// text today; any other stage throws std::invalid_argument.
AutoReminder buildAutoReminder(std::string_view stage, const ReminderFigures& f);

}  // namespace tenancy
