// The rent ledger of a tenancy: its rent periods set against the payments matched to it, with the
// arrears figures every page, notice and report of the tenancy shows. Pure arithmetic on calendar
// dates; "today" is given by the caller (the local date of the property's jurisdiction).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rent/periods.h"

namespace rent {

// One payment that counts for the tenancy: a matched credit.
struct Payment {
  Date date{};
  std::int64_t amountCents = 0;
  std::string desc;
};

// One rent period, due on its first day.
struct RentPeriodRow {
  std::string DueDate;  // "YYYY-MM-DD"
  std::int64_t DueAmountCents = 0;
  std::int64_t PaidAmountCents = 0;  // paid: the amount due; unpaid: the part payments covered
  std::string PaidDate;              // paid: the last payment applied so far; else empty
  long DaysLate = 0;                 // paid: due date to PaidDate (negative when early); unpaid and past: to today
  bool Paid = false;
  bool PreTracking = false;  // due before arrears tracking began: shown, never counted
  std::string Notes;         // the first description among the payments applied to it
};

struct RentSummaryStats {
  std::int64_t TotalArrearsCents = 0;  // shortfalls of the counted unpaid periods
  std::int64_t DaysInArrears = 0;      // today minus the due date of the earliest counted unpaid period
  std::int64_t TotalPeriods = 0;       // tracked periods due before today
  std::int64_t PaidCount = 0;          // of those, paid with an amount due above 0
  std::int64_t UnpaidCount = 0;        // of those, unpaid with a shortfall
  std::int64_t OnTimeCount = 0;        // paid at most 1 day late
  std::int64_t MaxDaysLate = 0;
  std::int64_t SumDaysLate = 0;
};

struct RentLedger {
  std::vector<RentPeriodRow> Periods;  // oldest first, up to the earlier of the end date and today
  RentSummaryStats Stats;
};

// Periods begin at `start` and follow advancePeriods with `frequency` (months counted from the
// start); each is charged the rent in force on its first day, per period of `frequency`
// (periodRentOnDate). Payments
// (ascending by date) settle periods oldest first, a surplus carrying into the next period; those
// dated before `arrearsFrom` are never used, and periods before it are shown but not counted. The
// period due today is listed, never counted. No periods when the start is after today or the end.
RentLedger buildRentPeriods(Date start, std::optional<Date> end, std::optional<Date> arrearsFrom,
                            std::string_view frequency, std::span<const RentChange> schedule,
                            std::span<const Payment> payments, Date today);

// The periods due before today of a tenancy without an end, settled as buildRentPeriods settles
// them, from the sum of its payments alone: payments are taken whole, oldest first, only while the
// credit is short of a period's rent, so a period goes short only once every payment is used; the
// first short period keeps what is left and every later one has nothing. `creditCents` is the sum
// of the payments buildRentPeriods would use (those dated on or after `arrearsFrom`, all of them
// when there is none, whatever their date otherwise).
struct RentShortPeriod {
  Date due{};
  std::int64_t dueCents = 0, paidCents = 0;
  long daysLate = 0;  // today minus the due date
};
struct RentSettlement {
  std::int64_t ExpectedCents = 0;      // the rent of the tracked periods due before today
  std::int64_t ShortfallCents = 0;     // what of it the payments leave unpaid
  std::vector<RentShortPeriod> Short;  // those periods, oldest first (only when asked for)
};
RentSettlement settleRentPeriods(Date start, std::optional<Date> arrearsFrom, std::string_view frequency,
                                 std::span<const RentChange> schedule, std::int64_t creditCents, Date today,
                                 bool withShortPeriods);

// The rent expected of a tenancy: that of its tracked periods (from `arrearsFrom`, when set) due
// before today and, when it has an end before today, on or before that end: the periods
// buildRentPeriods counts, at the rent it charges them. For a tenancy still running it is
// settleRentPeriods' ExpectedCents, the figure of the rent reconciliation.
std::int64_t ExpectedRentCents(Date start, std::optional<Date> end, std::optional<Date> arrearsFrom,
                               std::string_view frequency, std::span<const RentChange> schedule, Date today);

// The payment frequency periods are counted by on a date: that of the schedule's last row dated on
// or before it ("weekly" when there is none, or the row names none).
std::string FrequencyOn(std::span<const RentChange> schedule, Date day);

// What writing a rent row changes in the periods already due (before today): the periods of the
// new schedule and frequency dated from `from` (and by the end, when there is one) whose rent is not
// what the old schedule and frequency charged them, and what those periods then owe in all more
// than before (negative: less). Both ledgers count periods as buildRentPeriods does.
struct Repricing {
  long Periods = 0;
  std::int64_t DeltaCents = 0;
  Date First{}, Last{};  // the first and last of those periods (when there is one)
};
Repricing RepricedPeriods(Date start, std::optional<Date> end, Date from, std::string_view oldFrequency,
                          std::span<const RentChange> oldSchedule, std::string_view newFrequency,
                          std::span<const RentChange> newSchedule, Date today);

}  // namespace rent
