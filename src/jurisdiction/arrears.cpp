// Rules for unpaid rent beyond the notice periods of the rule records.
#include "jurisdiction/arrears.h"

namespace jurisdiction {

const LatePaymentRule* latePaymentRule(const Config& c) {
  // Residential Tenancies Act 1986, s55(1)(aa); the days to apply are the record's.
  static const LatePaymentRule kNZ{3, 5, 90, GetByCode("NZ").TribunalApplicationDays, "s55(1)(aa)"};
  return c.Code == "NZ" ? &kNZ : nullptr;
}

std::int64_t arrearsNoticeOwedCents(const Config& c, std::int64_t weeklyRentCents) {
  return (weeklyRentCents * c.RentArrearsNoticeDays + 6) / 7;
}

bool arrearsNoticeMayBeGiven(const Config& c, std::int64_t owedCents, int daysInArrears, std::int64_t weeklyRentCents) {
  if (c.ArrearsNoticeOnRentOwed) return weeklyRentCents > 0 && owedCents >= arrearsNoticeOwedCents(c, weeklyRentCents);
  return daysInArrears >= c.RentArrearsNoticeDays;
}

}  // namespace jurisdiction
