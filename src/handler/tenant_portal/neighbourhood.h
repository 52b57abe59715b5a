// The neighbourhood explorer: the amenities within 5 km of a point (one box query, the exact
// distance, ranking and caps in C++), free-text geocoding against the national address table by
// trigram similarity, address suggestions, and the explorer page.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/geocode.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenant_portal/neighbourhood.h"

namespace handler {

// The sections of the shown categories within 5 km of (lat, lng), ranked and capped; empty when
// nothing is found or the read fails.
std::vector<html::NeighbourhoodSection> loadNeighbourhood(Handler& h, double lat, double lng);

struct Position {
  double Lat = 0, Lng = 0;
};
// The national address nearest to the text by trigram distance when that distance is below 0.75;
// (0, 0) otherwise or on a failure (a lookup is bounded to 2.5 s).
Position geocodeAddressString(Handler& h, std::string_view address);
// Up to six addresses of the local table containing the part of the text before its first comma.
std::vector<html::NeighbourhoodSuggestion> fetchNeighbourhoodSuggestions(Handler& h, std::string_view address);

// A coordinate of the query: a plain decimal ("-36.8485"), finite and within |lat| <= 90 or
// |lng| <= 180 (limit); nullopt for anything else (NaN, infinity, hex, exponents, trailing text).
std::optional<double> parseCoordinate(std::string_view text, double limit);

// The aerial tile address with the configured key; empty without one.
std::string aerialTileURL(const Handler& h);

void UITenantPortalNeighbourhood(Handler& h, http::Request& req, http::Response& res);  // GET /apply/neighbourhood

}  // namespace handler
