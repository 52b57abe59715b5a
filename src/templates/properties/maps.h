// Leaflet maps drawn in the browser from data attributes: the neighbourhood map of one place with
// its amenity pins, shared by the property summary and other pages, and the portfolio map of a
// manager's properties, built only once its hidden view is shown.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct NearbyRow {
  std::string Name, SubType, Address;
  double Distance = 0, Lat = 0, Lng = 0;
};

struct NeighbourhoodSection {
  std::string Category;  // "school", "supermarket", ...
  std::string Label;     // legend label when the category has no translation
  std::string Icon;
  std::vector<NearbyRow> Items;
};

struct NeighbourhoodMapData {
  double Lat = 0, Lng = 0;
  std::string TileURL;  // with {z}/{x}/{y}; empty when no tile service is configured
  std::vector<NeighbourhoodSection> Sections;
  std::string HereLabel, Attribution;
};

struct PortfolioMapPin {
  double Lat = 0, Lng = 0;
  std::string Label;  // the tooltip
  std::string URL;    // opened by a click; none when empty
};

struct PortfolioMapData {
  std::string TileURL, Attribution;
  std::vector<PortfolioMapPin> Pins;
};

// The pin colour of an amenity category ("#64748b" for one not listed).
std::string amenityPinColor(std::string_view category);
// The sections' pins as compact JSON (lat, lng, name, color), skipping items at latitude or
// longitude 0; "[]" when none is left. <, > and & are written as \u escapes.
std::string neighbourhoodPinsJSON(const std::vector<NeighbourhoodSection>& sections);

// The pins as compact JSON (lat, lng, label, url), skipping those at latitude or longitude 0;
// "[]" when none is left or a coordinate is not a number.
std::string portfolioPinsJSON(const std::vector<PortfolioMapPin>& pins);

// The map around Lat/Lng with the sections' pins; nothing when Lat is 0, and a line saying the map
// is not configured when TileURL is empty (no tile key).
void NeighbourhoodMap(Html& h, const http::RequestContext& ctx, const NeighbourhoodMapData& d);

// Nothing at all when TileURL is empty or there are no pins (counted before any is skipped). Its
// script only defines the page function tbInitPortfolioMap, which the page calls whenever the
// map's box becomes visible: the first call builds the map, later ones only resize it.
void PortfolioMap(Html& h, const http::RequestContext& ctx, const PortfolioMapData& d);

}  // namespace html
