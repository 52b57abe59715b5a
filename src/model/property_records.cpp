// Property record types and expiry colours.
#include "model/property_records.h"

#include <chrono>

#include "model/dates.h"

namespace model {
namespace {
constexpr std::string_view kTypes[] = {"insurance",  "smoke_alarm", "meth_test", "gas_cert",
                                       "water_tank", "septic",      "other"};
}

// The span points at a constant array with static lifetime, so it stays valid for callers that
// keep it.
std::span<const std::string_view> recordTypes() { return kTypes; }

bool validRecordType(std::string_view type) {
  for (auto t : kTypes)
    if (t == type) return true;
  return false;
}

std::string recordExpiryClass(const PropertyRecordRow& r) {
  // Must come first: a row without an expiry keeps DaysToExpiry at 0, which would otherwise show
  // as amber.
  if (!r.HasExpiry) return "text-gray-400";
  if (r.DaysToExpiry < 0) return "text-red-600 font-semibold";
  // Day 30 itself falls through to amber; 31 is the first grey day.
  if (r.DaysToExpiry > 30) return "text-gray-600";
  return "text-amber-700 font-medium";
}

std::optional<int> daysBetween(std::string_view from, std::string_view to) {
  auto a = ParseDate(from), b = ParseDate(to);
  if (!a || !b) return std::nullopt;
  // The result is signed, negative when `to` is the earlier date.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::days>(*b - *a).count());
}

}  // namespace model
