// Calendar-date helpers shared by the model rules.
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace model {

// The years ParseDate reads: those whose every day the system clock can hold.
inline constexpr int kMinYear = 1678;
inline constexpr int kMaxYear = 2261;

// Midnight UTC of a "YYYY-MM-DD" text with a valid month and day in kMinYear..kMaxYear; nullopt for
// anything else.
std::optional<std::chrono::system_clock::time_point> ParseDate(std::string_view text);

// The two rules for a date a person types. Any date (a payment's, an expense's, a tenancy's) lies
// in kMinYear..kMaxYear, the years the ledger holds on both databases (TypedDateInRange). A date of
// birth lies before today and no more than kBirthYearsBack years before it (PlausibleBirthDate).
inline constexpr int kBirthYearsBack = 130;
bool TypedDateInRange(std::chrono::sys_days d);
bool PlausibleBirthDate(std::chrono::sys_days born, std::chrono::sys_days today);

// The date a whole number of months after (or, when negative, before) d, on the same day of the
// month or on the last day of a shorter month: 31 January + 1 month is 28 (29) February, 29 February
// + 12 months is 28 February. The one month-adding rule of the system: rent periods, notice and
// rent-increase dates, reminders and inspections all call it. A series of monthly dates is counted
// from its first date (AddMonths(start, n)), never from the previous one, so the 31st comes back.
std::chrono::sys_days AddMonths(std::chrono::sys_days d, int months);

}  // namespace model
