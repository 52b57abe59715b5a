// Tribunal cases: damage item types, the depreciated damage claim, labels and badge colours.
#include "model/tribunal.h"

#include <algorithm>
#include <cmath>

#include "model/dates.h"

namespace model {
namespace {

// Looks up damage item types in one constant table, computes an item's depreciated claim, and maps
// case statuses and types to text by plain comparison. Both item lookups go through findType, so
// they agree on which types exist. CalculateDamageClaim never consults the table: it reads
// UsefulLifeYears from the item, which must be set beforehand.
struct ItemTypeInfo {
  std::string_view type;
  int life;
  std::string_view label;
};

constexpr ItemTypeInfo kItemTypes[] = {
    {"carpet", 10, "Carpet"},
    {"vinyl", 15, "Vinyl / lino flooring"},
    {"paint", 7, "Paint / wall surfaces"},
    {"blinds", 7, "Blinds"},
    {"curtains", 5, "Curtains"},
    {"furniture", 10, "Furniture"},
    {"appliance", 10, "Appliance"},
    {"hot_water", 10, "Hot water cylinder"},
    {"heat_pump", 15, "Heat pump"},
    {"door", 20, "Door"},
    {"window", 20, "Window"},
    {"other", 10, "Other"},
};

// Repeats the type column of kItemTypes, in the same order, so that ItemTypes can return a span
// over static storage. A type added to one array has to be added to the other.
constexpr std::string_view kItemTypeNames[] = {"carpet",    "vinyl",     "paint",     "blinds", "curtains", "furniture",
                                               "appliance", "hot_water", "heat_pump", "door",   "window",   "other"};

// Matches the exact, case-sensitive word; the pointer refers to the static table, and is null for
// an unknown type.
const ItemTypeInfo* findType(std::string_view t) {
  for (const auto& i : kItemTypes) {
    if (i.type == t) return &i;
  }
  return nullptr;
}

constexpr double kHoursPerYear = 8766;  // 365.25 days

}  // namespace

std::span<const std::string_view> ItemTypes() { return kItemTypeNames; }

std::optional<int> ItemUsefulLife(std::string_view itemType) {
  if (const auto* i = findType(itemType)) return i->life;
  return std::nullopt;
}

std::optional<std::string_view> ItemTypeLabel(std::string_view itemType) {
  if (const auto* i = findType(itemType)) return i->label;
  return std::nullopt;
}

std::int64_t CalculateDamageClaim(TribunalDamageItem& item, Instant now) {
  // Keeps the divisions below from dividing by zero; on this return the item's derived fields keep
  // their earlier values.
  if (item.TotalQuantity <= 0 || item.UsefulLifeYears <= 0 || item.ReplacementCostCents <= 0) return 0;
  double damagedFraction = std::min(item.DamagedQuantity / item.TotalQuantity, 1.0);
  double lifeFraction = 1;
  // A missing, empty or unparseable install date leaves lifeFraction at 1, so the claim is not
  // depreciated.
  if (item.InstallDate && !item.InstallDate->empty()) {
    if (auto installed = ParseDate(*item.InstallDate)) {
      Instant damaged = ParseDate(item.DamageDate).value_or(now);
      double hours = std::chrono::duration<double, std::ratio<3600>>(damaged - *installed).count();
      double age = hours / kHoursPerYear;
      item.AgeYears = age;
      item.RemainingYears = item.UsefulLifeYears - age;
      // An item at or past its useful life claims nothing, but its fractions are still recorded
      // before the early return.
      if (item.RemainingYears <= 0) {
        item.DamagedFraction = damagedFraction;
        item.LifeFraction = 0;
        return 0;
      }
      lifeFraction = item.RemainingYears / item.UsefulLifeYears;
    }
  }
  item.DamagedFraction = damagedFraction;
  item.LifeFraction = lifeFraction;
  // Rounds once, at the end: half of 200000 cents at a life fraction of 0.500068 is about 50006.8,
  // giving 50007.
  return static_cast<std::int64_t>(
      std::round(lifeFraction * (damagedFraction * static_cast<double>(item.ReplacementCostCents))));
}

std::string_view CaseStatusColor(std::string_view status) {
  if (status == "filed") return "bg-blue-100 text-blue-700";
  if (status == "hearing") return "bg-amber-100 text-amber-700";
  if (status == "decided") return "bg-green-100 text-green-700";
  if (status == "closed") return "bg-gray-100 text-gray-500";
  // Draft and unknown statuses both end here, in a slightly darker grey than closed.
  return "bg-gray-100 text-gray-600";
}

std::string_view CaseTypeLabel(std::string_view caseType) {
  if (caseType == "bond") return "Bond dispute";
  if (caseType == "damage") return "Property damage";
  if (caseType == "notice") return "Notice issue";
  if (caseType == "combined") return "Arrears + damage";
  if (caseType == "rent_arrears") return "Rent arrears";
  return "Other";
}

// Returns an owned string because an unknown status is handed back as it came, and a view could
// outlive the argument.
std::string CaseStatusLabel(std::string_view status) {
  if (status == "draft") return "Draft";
  if (status == "filed") return "Filed";
  if (status == "hearing") return "Hearing";
  if (status == "decided") return "Decided";
  if (status == "closed") return "Closed";
  return std::string(status);
}

}  // namespace model
