// The mileage page: this tax year's claim, the rate of the owner's vehicle, and each property's
// distance from base.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct MileageProperty {
  std::string ID, Label;
  long long KmFromBase = 0;  // 0 when not set
};

struct MileagePageData {
  std::string VehicleType;  // "" when none chosen
  int RateCents = 0;
  bool RateIsDefault = false;
  std::vector<MileageProperty> Properties;  // a page of those not archived, by address
  ListPageView List;                        // which page of them
  std::int64_t YTDClaimCents = 0;
  long long YTDTripCount = 0;
  std::string TaxYearStart;  // "1 Apr 2025"
};
void MileagePage(Html& h, const http::RequestContext& ctx, const MileagePageData& d);

// The one money format (model::FormatMoneyCents): 12600 -> "$126", 123456 -> "$1,234.56".
std::string mileageDollars(std::int64_t cents);

}  // namespace html
