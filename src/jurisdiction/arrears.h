// The rules for unpaid rent that a landlord acts on, beyond the notice periods of the rule record:
// New Zealand's rule for rent paid late on separate occasions.
#pragma once
#include <cstdint>
#include <string_view>

#include "jurisdiction/config.h"

namespace jurisdiction {

// Rent at least MinWorkingDays working days in arrear on Notices separate occasions within
// WindowDays days, with a notice given each time, lets the landlord apply to end the tenancy
// within ApplyWithinDays days after the last notice.
struct LatePaymentRule {
  int Notices = 0;
  int MinWorkingDays = 0;
  int WindowDays = 0;
  int ApplyWithinDays = 0;
  std::string_view Section;  // short form, such as "s55(1)(aa)"
};

// The jurisdiction's rule; null where its record holds none (the Australian states).
const LatePaymentRule* latePaymentRule(const Config& c);

// The rent owed that lets a notice for unpaid rent be given where the record counts it as an amount
// (ArrearsNoticeOnRentOwed): RentArrearsNoticeDays' rent at the weekly rent, in cents (rounded up,
// so the gate never opens early).
std::int64_t arrearsNoticeOwedCents(const Config& c, std::int64_t weeklyRentCents);
// Whether that notice may be given yet: the amount owed where the record counts an amount, else
// the days the rent has been unpaid.
bool arrearsNoticeMayBeGiven(const Config& c, std::int64_t owedCents, int daysInArrears, std::int64_t weeklyRentCents);

}  // namespace jurisdiction
