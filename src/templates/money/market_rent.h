// The market rent report: each property's current rent against its territorial authority's bond
// statistics, with a position bar among the quartiles and the median's trend chart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "marketrent/trend.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct MarketRentRow {
  std::string PropertyID, Address, TA;
  std::int64_t Bedrooms = 0;
  std::string PropertyType;
  std::int64_t CurrentRentCents = 0;
  std::int64_t MedianWeekly = 0, LowerQ = 0, UpperQ = 0, ActiveBonds = 0;  // whole dollars a week
  bool HasData = false, BedroomSpecific = false;
  std::vector<marketrent::MedianTrendPoint> Trend;  // oldest first, at least two points or none
};

// " -" for 0, else the one money format (model::FormatMoneyCents).
std::string rentDollars(std::int64_t cents);
// "+$35", "= median", "-$49"; empty when either is 0.
std::string rentDiff(std::int64_t currentCents, std::int64_t medianDollars);
std::string rentDiffColor(std::int64_t currentCents, std::int64_t medianDollars);
// The position in percent of a bar whose full width is 115 % of the upper quartile, 2-100; 0 for 0.
std::int64_t marketPct(std::int64_t value, std::int64_t upperQ);
std::int64_t marketPctCents(std::int64_t cents, std::int64_t upperQ);

// The hint under a rent field: suburb asking rents (cents) or, as a fallback, the territorial
// authority's bond figures (whole dollars).
struct MarketRentHintData {
  std::string Suburb;
  std::int64_t Bedrooms = 0;
  std::int32_t MedianCents = 0, LowerCents = 0, UpperCents = 0;
  std::int64_t SampleCount = 0;
  bool TAFallback = false;
  std::string TAName;
  std::int64_t TAMedian = 0, TALower = 0, TAUpper = 0, TABonds = 0;
};

// The one-line information strip (a fragment, no page shell).
void MarketRentHintPanel(Html& h, const http::RequestContext& ctx, const MarketRentHintData& d);

void medianTrendChart(Html& h, const http::RequestContext& ctx, const std::vector<marketrent::MedianTrendPoint>& trend,
                      std::int64_t currentRentCents);
// rows: the page `list` of the owner's properties.
void MarketRentPage(Html& h, const http::RequestContext& ctx, const std::vector<MarketRentRow>& rows,
                    const ListPageView& list);

}  // namespace html
