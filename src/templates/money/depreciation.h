// The Australian tax pages of a property: the depreciation schedule (plant and equipment,
// capital works) for one tax year, and the land-tax record with its estimate; both under the
// two-tab bar depreciationNav.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct DepreciationAsset {
  std::string ID, Name, PurchaseDate;  // "YYYY-MM-DD"
  std::int64_t CostCents = 0;
  int EffectiveLifeYrs = 0;
  std::string Method;  // "DV" or "PC"
  bool IsNewAsset = false;
  std::optional<std::string> DisposedDate;
  std::int64_t AnnualDeduction = 0;  // for the tax year shown
};

struct CapitalWorksEntry {
  std::string ID, Description, ConstructionDate;
  std::int64_t ConstructionCents = 0;
  double DeductionRatePct = 0;
  std::int64_t AnnualDeduction = 0;
};

struct DepreciationData {
  std::string PropertyID, PropertyAddress, Country;
  int TaxYear = 0;  // named by the calendar year in which it ends
  std::vector<DepreciationAsset> Assets;
  std::optional<CapitalWorksEntry> CapitalWorks;
  std::int64_t TotalDiv40Cents = 0, TotalDiv43Cents = 0, TotalDeduction = 0;
  std::string Flash, ErrMsg;
};
void DepreciationPage(Html& h, const http::RequestContext& ctx, const DepreciationData& d);

struct LandTaxRecord {
  std::string ID;
  int AssessmentYear = 0;
  std::int64_t AssessedLandValueCents = 0;
  std::optional<std::int64_t> TaxPaidCents;
  std::optional<std::string> PaymentDate;
};

struct LandTaxData {
  std::string PropertyID, PropertyAddress;
  std::string State;                   // the state chosen for the estimate, as sent
  std::vector<LandTaxRecord> Records;  // newest assessment year first
  std::int64_t EstimateCents = 0;
  std::string Flash, ErrMsg;
};
void LandTaxPage(Html& h, const http::RequestContext& ctx, const LandTaxData& d);

// The tab bar: "depreciation" or "land-tax" active.
void depreciationNav(Html& h, const http::RequestContext& ctx, std::string_view propID, std::string_view active);
// 2025 -> "2024-25".
std::string taxYearLabel(int year);
// 2.5 -> "2.50%".
std::string fmtRatePct(double pct);

}  // namespace html
