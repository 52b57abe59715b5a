// The month names.
#include "runtime/month_names.h"

namespace runtime {
namespace {
// One table, indexed by month minus one, answers both lookups, so names change here only.
constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
}  // namespace

std::string_view monthName(unsigned month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view();
}

// Cutting an empty view at position 0 is allowed, so invalid months stay empty.
std::string_view monthShortName(unsigned month) { return monthName(month).substr(0, 3); }

}  // namespace runtime
