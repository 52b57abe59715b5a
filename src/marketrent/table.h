// The built-in table of New Zealand tenancy-bond statistics by territorial authority: median and
// quartile weekly rents in whole dollars with the count of active bonds, and for twenty larger
// authorities the median by bedroom count. Built once before serving, read-only afterwards.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace marketrent {

struct BedroomMedian {
  std::int64_t Bedrooms = 0, MedianWeekly = 0, LowerQ = 0, UpperQ = 0, ActiveBonds = 0;
};

struct MedianRent {
  std::string TA;
  std::int64_t MedianWeekly = 0, LowerQ = 0, UpperQ = 0, ActiveBonds = 0;
  // Bedroom counts 1-5 of the authorities that have them; null for the others. Shared, read-only.
  std::shared_ptr<const std::map<std::int64_t, BedroomMedian>> ByBedrooms;
};

// Builds the table; the process entry calls it before the server accepts requests (later calls,
// and lookups before it, build it once on first use).
void Init();

// The authority named exactly (no trimming or case folding), narrowed to the bedroom count where
// the authority has that count; found = false and an empty record when the name is unknown.
std::pair<MedianRent, bool> LookupByBedroom(std::string_view ta, std::int64_t bedrooms);

// (n + 2) / 5 * 5: the nearest multiple of 5, a remainder of 3 or 4 rounding up.
std::int64_t roundTo5(std::int64_t n);

}  // namespace marketrent

namespace marketrent {

// The table's name for an authority name as stored on a property: "Hutt City" (the council's own
// name) reads "Lower Hutt City"; every other name as it stands.
std::string tableName(std::string_view stored);

}  // namespace marketrent
