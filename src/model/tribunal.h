// Tribunal cases: damage item types with their useful lives, the depreciated damage claim,
// and the labels and badge colours of case types and statuses.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One line of a case's arrears schedule: a charged rent period against what it received.
struct RentArrearsRow {
  std::string PeriodStart;  // the due date
  std::int64_t RentDueCents = 0;
  std::int64_t PaidCents = 0;
  std::int64_t RunningBalance = 0;  // paid minus due so far: negative in arrears
  std::string PaymentDate;          // the completing payment's date; empty without one
  long DaysLate = 0;                // -1: the period received nothing
};

// A case's payment statistics over the periods its ledger counts (tracked, due before today,
// rent above 0): N = paid + unpaid, late = N - on time, average = sum of days late / N.
struct TribunalStats {
  long Counted = 0;
  long Paid = 0;
  long OnTime = 0;
  long Late = 0;
  std::int64_t SumDaysLate = 0;
  std::int64_t MaxDaysLate = 0;
  std::int64_t DueCents = 0;      // rent due over the counted periods
  std::int64_t PaidCents = 0;     // what they received
  std::int64_t ArrearsCents = 0;  // their shortfalls
  std::int64_t DaysInArrears = 0;
  double AvgDaysLate() const { return Counted ? static_cast<double>(SumDaysLate) / Counted : 0; }
  // Whole days, the remainder dropped.
  std::int64_t AvgDaysLateWhole() const { return Counted ? SumDaysLate / Counted : 0; }
  // On-time share in whole per cent, the remainder dropped.
  long PctOnTime() const { return Counted ? OnTime * 100 / Counted : 0; }
};

struct TribunalCase {
  std::string ID;
  std::string OwnerID;
  std::string TenancyID;
  std::string CaseType;
  std::string Status;
  std::string TTApplicationNumber;
  std::optional<std::string> FiledAt;
  std::optional<std::string> HearingDate;
  std::string HearingLocation;
  std::optional<std::string> DecisionDate;
  std::string DecisionOutcome;
  std::int64_t AmountClaimedCents = 0;
  std::optional<std::int64_t> AmountAwardedCents;
  bool BondOrderedToLandlord = false;
  std::optional<std::int64_t> BondAmountOrderedCents;
  std::optional<std::int64_t> OrderedWeeklyPaymentCents;
  std::optional<std::string> OrderPaymentStartDate;
  std::string Notes;
  Instant CreatedAt{};
  Instant UpdatedAt{};
  // Derived.
  std::string PropertyAddress;  // address line 1, ", ", suburb (the city when there is none)
  std::string TenantNames;      // distinct names, sorted, joined by " & "
  std::string TenancyStartDate;
  std::optional<std::string> TenancyEndDate;
  std::vector<TribunalDamageItem> DamageItems;
  std::vector<RentArrearsRow> ArrearsRows;
  std::int64_t TotalArrearsCents = 0;
  std::int64_t TotalDamageCents = 0;
  TribunalStats Stats;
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
