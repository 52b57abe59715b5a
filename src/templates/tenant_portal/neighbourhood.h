// The neighbourhood explorer page of the applicant portal and its label and distance texts.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/properties/maps.h"

namespace html {

struct NeighbourhoodSuggestion {
  std::string FullAddress;
  double Lat = 0, Lng = 0;
};

struct NeighbourhoodData {
  std::string Address;  // as received
  double Lat = 0, Lng = 0;
  bool HasResults = false;
  std::string Flash;
  std::vector<NeighbourhoodSection> Sections;
  std::string MapTileURL;
  std::vector<NeighbourhoodSuggestion> Suggestions;
};

// "neighbourhood.cat.<category>", or the fallback when no catalogue has it.
std::string neighbourhoodCatLabel(const http::RequestContext& ctx, std::string_view category,
                                  std::string_view fallback);
// "350m" below 1 km (whole metres), "1.0km" from 1 km.
std::string fmtDist(const http::RequestContext& ctx, double km);
// "~4 min walk" at 5 km/h, at least 1 minute; empty above 2 km.
std::string fmtWalkTime(const http::RequestContext& ctx, double km);
// "Te Kōhanga Reo" -> "te_k_hanga_reo": ASCII letters lower-cased, digits kept, every other byte one
// underscore between words.
std::string subTypeKey(std::string_view subType);
// "neighbourhood.sub.<key>", or the sub-type unchanged; empty for an empty sub-type.
std::string neighbourhoodSubTypeLabel(const http::RequestContext& ctx, std::string_view subType);

void TenantPortalNeighbourhoodPage(Html& h, const http::RequestContext& ctx, const NeighbourhoodData& d);

}  // namespace html
