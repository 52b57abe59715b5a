// The public page of New Zealand's regional rental medians of one quarter, with its dataset
// description for search engines (JSON-LD).
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct RentalMedianRow {
  std::string Region, Slug;
  long long WeeklyRentNZD = 0, BondsLodged = 0;
  std::string YoYPctChange;  // "+1.5%"
};

struct RentalMediansData {
  std::string Quarter, QuarterEnd, LastUpdated, SourceURL, SourceName;
  std::vector<RentalMedianRow> Rows;
};

// A fresh copy of the quarter's figures.
RentalMediansData rentalMediansSnapshot();
// The <script type="application/ld+json"> element: compact, keys in byte order, <, > and & escaped.
std::string dataRentalMediansJSONLD(const RentalMediansData& d);
void DataRentalMediansPage(Html& h, const http::RequestContext& ctx, const RentalMediansData& d);

}  // namespace html
