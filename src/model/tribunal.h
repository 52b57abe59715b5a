// Tribunal cases: damage item types with their useful lives, the depreciated damage claim,
// and the labels and badge colours of case types and statuses.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace model {

using Instant = std::chrono::system_clock::time_point;

struct TribunalDamageItem {
  std::string ID;
  std::string OwnerID;
  std::string CaseID;
  std::string Description;
  std::string ItemType;
  std::optional<std::string> InstallDate;  // YYYY-MM-DD
  std::string DamageDate;                  // YYYY-MM-DD
  int UsefulLifeYears = 0;
  double TotalQuantity = 0;
  double DamagedQuantity = 0;
  std::int64_t ReplacementCostCents = 0;
  std::int64_t CalculatedClaimCents = 0;
  std::optional<std::string> QuoteDocumentID;
  std::string Notes;
  Instant CreatedAt{};
  // Filled by CalculateDamageClaim.
  double AgeYears = 0;
  double RemainingYears = 0;
  double DamagedFraction = 0;
  double LifeFraction = 0;
  std::string ItemTypeLabel;
};

// The twelve item types in display order.
std::span<const std::string_view> ItemTypes();
// Useful life in whole years of an item type; nullopt for an unknown type.
std::optional<int> ItemUsefulLife(std::string_view itemType);
// Label of an item type; nullopt for an unknown type.
std::optional<std::string_view> ItemTypeLabel(std::string_view itemType);

// The claim for a damaged item in cents: the replacement cost times the damaged share (at most the
// whole), depreciated over the useful life from the install date to the damage date (the current
// instant `now` when the damage date does not parse). Fills the derived fields as it goes; the caller
// stores the result in CalculatedClaimCents.
std::int64_t CalculateDamageClaim(TribunalDamageItem& item, Instant now);

// Classes of a case status badge.
std::string_view CaseStatusColor(std::string_view status);
// English fallbacks of case types and statuses.
std::string_view CaseTypeLabel(std::string_view caseType);
std::string CaseStatusLabel(std::string_view status);

}  // namespace model
