// The property summary page (GET /app/properties/{id}/summary) and the figures behind it: the
// vacancy rate and yields, the rent against comparable let properties of every account, and the
// nearest schools. The loader reads the owner's rows only, each statement naming the owner.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace html {
struct PropertySummaryData;
}  // namespace html

namespace handler {

void UIPropertySummary(Handler& h, http::Request& req, http::Response& res);
// The same page with the read data changed by `adjust` before it is drawn (a refused post puts
// back what was typed and its message).
void renderPropertySummary(Handler& h, http::Request& req, http::Response& res,
                           const std::function<void(html::PropertySummaryData&)>& adjust);

// "+10%", "-3%" or "at market" (within two per cent either way) for a rent against a median; "-"
// without a positive median. Whole per cents round half away from zero.
std::string rentDeltaLabel(std::int64_t rentCents, std::int64_t medianCents);

// One tenancy's span for the vacancy rate: "YYYY-MM-DD" start and, when it has one, end.
struct TenancySpan {
  std::string start;
  std::string end;  // empty while open
};
// The share of calendar days since the earliest start (spans[.] in any order) on which no tenancy
// ran, up to today ("YYYY-MM-DD", the property's local date): "8.7%", "0.0%" when the span is under
// a day, "-" without tenancies or with an unreadable earliest start. Days are counted between local
// dates, so a daylight-saving change never loses one.
std::string vacancyRatePct(const std::vector<TenancySpan>& spans, std::string_view today);

// Annual rent (weekly x 52) over the value, "%.1f%%"; "-" when either is below one cent.
std::string grossYieldPct(std::int64_t weeklyRentCents, std::int64_t valueCents);

// The continuous percentile p (0..1) of ascending values, interpolated at p x (n - 1) and rounded
// to whole cents, halves to even; 0 for no values.
std::int64_t percentileCont(const std::vector<std::int64_t>& sorted, double p);

// The property's rent in force against the cohort of let properties of every account in the same
// city, of the same type and bedroom count (the figures on at most kRentCohortMaxProperties of
// them, the count of current tenancies on all). Only the rents and the count leave the
// operator-scope statements.
struct RentPosition {
  std::int64_t WeeklyRentCents = 0;
  std::int64_t CapitalValueCents = 0;
  std::int64_t GrossYieldBps = 0;
  bool HasCohort = false;  // at least kRentCohortMin members with a rent in force
  std::string CohortLabel;
  long CohortSample = 0;     // current tenancies the figures were read from
  long CohortTenancies = 0;  // current tenancies of the whole cohort (CohortSample up to the limit)
  std::int64_t CohortMedianCents = 0, CohortP25Cents = 0, CohortP75Cents = 0;
};
inline constexpr long kRentCohortMin = 5;
// The most cohort properties a comparison reads, let or not (a larger cohort is compared on an
// even sample of its let properties).
inline constexpr long kRentCohortMaxProperties = 200;
// nullopt when the owner has no such property or it has no rent in force on today. `maxProperties`
// (kRentCohortMaxProperties on the page) bounds the properties the figures are read from.
std::optional<RentPosition> rentPositionForProperty(Handler& h, std::string_view ownerID, std::string_view propertyID,
                                                    std::string_view today,
                                                    long maxProperties = kRentCohortMaxProperties);
// "3-bed house in Hamilton"; "all house in Hamilton" without a bedroom count.
std::string rentCohortLabel(std::optional<int> bedrooms, std::string_view type, std::string_view city);

// The nearest school of each level (primary, intermediate, secondary, composite, in that order)
// within 5 km of a point; empty for a point at latitude or longitude 0, or when the read fails.
struct NearbySchool {
  std::string Name, OrgType;
  int EQI = 0, TotalRoll = 0;
  double DistanceKm = 0;
  std::string EnrolmentScheme, CoedStatus;
};
std::vector<NearbySchool> nearbySchools(Handler& h, double lat, double lng);
// Great-circle distance in kilometres (radius 6371 km).
double haversineKm(double lat1, double lng1, double lat2, double lng2);
// The translation key of a school type's level; empty for a type outside the four levels.
std::string_view schoolLevelKey(std::string_view orgType);

}  // namespace handler
