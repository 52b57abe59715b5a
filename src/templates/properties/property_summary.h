// The property summary page: one property's actions, facts, money metrics, rent against comparable
// and market rents, investment calculator, tenancies, accessibility, map, schools, property-manager
// cards and maintenance. The components only lay out the record the handler fills.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/property.h"
#include "templates/html.h"
#include "templates/properties/maps.h"

namespace html {

struct PropertyTenancyRow {
  std::string TenantName, StartDate, EndDate;  // dates "YYYY-MM-DD"; EndDate empty while open
  bool IsActive = false;
  std::int64_t TotalReceived = 0;
  long PaymentCount = 0;
};

// The landlord's open hand-over of the property to a property manager.
struct LLPMAssign {
  std::string AssignmentID, PMName, PMEmail, AssignedAt;  // AssignedAt "5 Mar 2025"
};

struct NearbySchoolDisplay {
  std::string Name, TypeLabel;
  int EQI = 0;
  int Roll = 0;
  std::string Distance;  // "1.3 km"
};

struct ContactRef {
  std::string ID, Name;
};

struct PropertySummaryData {
  std::string PropertyID;
  std::string Address, PropertyType, Bedrooms, Bathrooms;
  model::Property Property;
  // The listing form's rent as typed, shown again with its refusal (the stored rent otherwise).
  std::optional<std::string> ListingRentTyped;
  std::string VacancyRatePct = "-";
  std::int64_t TotalRentReceived = 0;
  long TotalTenancies = 0;
  std::string GrossYieldPct = "-";
  bool RentPosHasCohort = false;
  std::string RentPosLabel;
  long RentPosSample = 0;
  std::int64_t RentPosWeeklyCents = 0, RentPosMedianCents = 0, RentPosP25Cents = 0, RentPosP75Cents = 0;
  std::string RentPosDeltaPct;
  bool HasCurrentTenancy = false;
  std::string CurrentTenancyID, CurrentTenantName, CurrentStartDate;
  std::int32_t CurrentWeeklyRent = 0;
  std::int64_t CurrentRentPerPeriod = 0;  // the same rent per period of CurrentPayFreq, as set
  std::string CurrentPayFreq, CurrentStatus;
  std::vector<PropertyTenancyRow> TenancyHistory;  // latest start first
  bool HasActiveTenancy = false;
  long MaintReported = 0, MaintAssigned = 0, MaintInProgress = 0, MaintCompleted = 0, MaintCancelled = 0;
  std::int64_t AnnualRentCents = 0, AnnualExpensesCents = 0, AnnualRatesCents = 0;
  std::int64_t PropertyValueCents = 0;
  std::string PropertyValueLabel;
  std::vector<NearbySchoolDisplay> NearbySchools;
  NeighbourhoodMapData Map;
  std::int32_t MarketMedianCents = 0, MarketLowerCents = 0, MarketUpperCents = 0;
  long MarketSampleCount = 0;
  bool HasMarketData = false;
  double CurrentRentDiffPct = 0;
  std::string MarketSuburb;
  int MarketBedrooms = 0;
  std::vector<ContactRef> AllContacts;
  bool IsPMAccount = false;
  std::optional<LLPMAssign> ActivePMAssign;
  bool ManagedNotOwned = false;
  // The listed property's page on the listings board (cloud edition, a landlord's own property);
  // empty: no link (a manager's card links the page of its own host).
  std::string PublicListingURL;
  bool TradeMeConfigured = false;
  std::string Flash;

  // The tooltip of the tenancies tile: "Total tenancies since DD/MM/YYYY" (the earliest start).
  std::string tenancySinceLabel() const;
};

void PropertySummaryPage(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d);

// Parts of the page, for their tests.
void marketRentCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d);
void investmentCalculator(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d);
void llPMAssignCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d);
void pmManagementCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d);
void summaryMetricTip(Html& h, std::string_view label, std::string_view value, std::string_view colorClass,
                      std::string_view tooltip);
void summaryMetricMoneyTip(Html& h, std::string_view label, std::int64_t cents, std::string_view colorClass,
                           std::string_view tooltip);
void summaryMetricIntTip(Html& h, std::string_view label, std::int64_t value, std::string_view colorClass,
                         std::string_view tooltip);
void maintBadge(Html& h, std::string_view label, std::int64_t count, std::string_view colorClass);
// Net income before mortgage (annual rent less the year's expenses and rates) over the value,
// "%.1f%%"; "-" without a positive value or rent.
std::string calcNetYield(const PropertySummaryData& d);
// The colour band of an Equity Index: grey (none), green, blue, dark grey, amber.
std::string eqiColor(int eqi);

}  // namespace html
