// The arrears reminder texts.
#include "tenancy/arrears_reminder.h"

#include <fmt/format.h>

#include <stdexcept>

namespace tenancy {

std::string formatCents(std::int64_t cents) {
  // The magnitude in unsigned arithmetic, so the most negative value does not overflow.
  std::uint64_t v = cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
  return fmt::format("{}${}.{:02d}", cents < 0 ? "-" : "", v / 100, v % 100);
}

AutoReminder buildAutoReminder(std::string_view stage, const ReminderFigures& f) {
  if (stage != "day3") throw std::invalid_argument("buildAutoReminder: unknown stage " + std::string(stage));
  AutoReminder r;
  r.subject = "Rent payment reminder - " + f.propertyAddress;
  r.body = fmt::format(
      "Dear {},\n\nThis is a friendly reminder that the rent payment for your tenancy at {} appears to be "
      "outstanding.\n\nExpected: {}\nReceived: {}\nBalance due: {}\nDays overdue: {}\n\nIf you have already made "
      "this payment, it may not have cleared yet - please disregard this message.\n\nIf you are experiencing "
      "difficulties, please contact me so we can discuss options.\n\nKind regards,\n{}",
      f.tenantName, f.propertyAddress, formatCents(f.expectedCents), formatCents(f.receivedCents),
      formatCents(f.arrearsCents), f.daysOverdue, f.ownerName);
  return r;
}

}  // namespace tenancy
