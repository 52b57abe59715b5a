// The text of an arrears reminder to a tenant and the money form it writes amounts in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "jurisdiction/config.h"

namespace tenancy {

// The reminder texts' money: the one money format (model::FormatMoneyCents), 45000 -> "$450",
// 123450 -> "$1,234.50".
std::string formatCents(std::int64_t cents);

struct AutoReminder {
  std::string subject;
  std::string body;  // plain text
};

// The law the formal demand cites: New Zealand's Act, or an Australian state's tribunal and its
// notice about unpaid rent: a notice to remedy giving the tenant noticeDays to pay, or, where the
// state's notice ends the tenancy (New South Wales' termination notice, Victoria's notice to
// vacate), that notice, given once the rent is noticeDays overdue (or, onRentOwed, once noticeDays'
// rent is owed), and whether paying all the rent owing before the tenant leaves keeps the tenancy.
struct ReminderLaw {
  bool newZealand = true;
  std::string tribunalName;  // Australia: the tribunal a landlord applies to
  int remedyNoticeDays = 0;  // Australia: the days of the state's notice about unpaid rent
  bool endsTenancy = false;
  std::string noticeName{};  // where the notice ends the tenancy: what the Act calls it
  bool onRentOwed = false;
  bool paymentCures = false;
};

// The law of a jurisdiction's record for the reminders.
ReminderLaw reminderLawOf(const jurisdiction::Config& rules);

struct ReminderFigures {
  std::string tenantName;
  std::string propertyAddress;
  std::int64_t expectedCents = 0;
  std::int64_t receivedCents = 0;
  std::int64_t arrearsCents = 0;
  std::int64_t daysOverdue = 0;
  std::string ownerName;
  ReminderLaw law;
};

// The reminder of a stage of the arrears reminders: "day3" (friendly), "day7" (second reminder) or
// "day14" (formal demand, citing the law); any other stage throws std::invalid_argument.
AutoReminder buildAutoReminder(std::string_view stage, const ReminderFigures& f);

}  // namespace tenancy
