// Rules for unpaid rent beyond the notice periods of the rule records.
#include "jurisdiction/arrears.h"

namespace jurisdiction {

const LatePaymentRule* latePaymentRule(const Config& c) {
  // Residential Tenancies Act 1986, s55(1)(aa).
  static constexpr LatePaymentRule kNZ{3, 5, 90, 28, "s55(1)(aa)"};
  return c.Code == "NZ" ? &kNZ : nullptr;
}

}  // namespace jurisdiction
