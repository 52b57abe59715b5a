// An owner's rent income of a period, read in one place for the reports and the accounting page:
// the matched credits per property and calendar month as the kept monthly totals hold them (a
// positive amount matched to a tenancy of the owner, counted on the property the tenancy is on).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "store/store.h"

namespace money {

struct PropertyMonthIncome {
  std::string PropertyID;
  std::string AddressLine1;  // the property's
  std::string Month;         // "YYYY-MM"
  std::int64_t Cents = 0;    // the sum of the month's payments
  std::int64_t Payments = 0; // their number
};

// Each property and month of the owner of q's scope with income in the months from first's to the
// one before next's ("YYYY-MM-DD" each; the periods reports use, calendar and tax years, start on a
// month's first day), by address, property, then month. fn runs while a statement is open: it must
// not use q.
void forEachPropertyMonthIncome(store::Querier& q, const std::string& first, const std::string& next,
                                const std::function<void(const PropertyMonthIncome&)>& fn);

}  // namespace money
