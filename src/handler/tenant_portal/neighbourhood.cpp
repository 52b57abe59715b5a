// The amenities near a point, geocoding by trigram similarity, suggestions and the explorer page.
#include "handler/tenant_portal/neighbourhood.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "handler/geocode.h"
#include "handler/helpers.h"
#include "handler/properties/property_summary.h"
#include "linz/client.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// `key` must equal the category text stored in the amenities table, and `cap` is the most rows the
// section shows.
struct Category {
  std::string_view key, label, icon;
  size_t cap;
};
// Outline icons on a 24 x 24 grid.
constexpr std::string_view kHeart =
    "M21 8.25c0-2.485-2.099-4.5-4.688-4.5-1.935 0-3.597 1.126-4.312 2.733-.715-1.607-2.377-2.733-4.313-2.733C5.1 "
    "3.75 3 5.765 3 8.25c0 7.22 9 12 9 12s9-4.78 9-12z";
// The order here is the order of the sections on the page. A category without an entry is read but
// never shown, which is how the homes refiled as "aged_care" disappear. Keep the 8 in step with
// the entries: too small does not compile, and too large adds a blank category.
constexpr std::array<Category, 8> kCategories = {{
    {"school", "Schools",
     "M4.26 10.147L12 6l7.74 4.147L12 14.3 4.26 10.147zM6.75 12v4.5c0 1.5 2.35 2.25 5.25 2.25s5.25-.75 5.25-2.25V12",
     10},
    {"ece", "Early Childhood / Kindergartens", kHeart, 10},
    {"supermarket", "Supermarkets",
     "M2.25 3h1.386l.5 1.875M7.5 14.25h11.218l2.032-7.5H4.636M7.5 14.25L4.636 6.75M9 19.5a.75.75 0 11-1.5 0 .75.75 0 011.5 0zm9 0a.75.75 0 11-1.5 0 .75.75 0 011.5 0z",
     8},
    {"pharmacy", "Pharmacies",
     "M9.75 3v5.25L4.5 18a1.5 1.5 0 001.3 2.25h12.4A1.5 1.5 0 0019.5 18l-5.25-9.75V3M8.25 3h7.5", 5},
    {"doctor", "Doctors / GPs", kHeart, 5},
    {"hospital", "Hospitals",
     "M3.75 21h16.5M4.5 3h15v18h-15zM9 7.5h1.5M13.5 7.5H15M9 11.25h1.5M13.5 11.25H15M10.5 21v-4.5h3V21", 5},
    {"transit_stop", "Public Transport", "M6.75 3v2.25M17.25 3v2.25M3 8.25h18M4.5 5.25h15v15h-15z", 10},
    {"airport", "Airports",
     "M6 12L3.269 3.126A59.768 59.768 0 0121.485 12 59.77 59.77 0 013.27 20.876L5.999 12zm0 0h7.5", 2},
}};
// Compared whole and with case, hence the two spellings of one chain. A branch called "New World
// Metro" matches only through its brand field.
constexpr std::array<std::string_view, 10> kMajorSupermarkets = {"Woolworths",  "New World",   "PAK'nSAVE", "Pak'nSave",
                                                                 "Four Square", "FreshChoice", "Countdown", "Coles",
                                                                 "ALDI",        "IGA"};

bool isMajor(std::string_view s) {
  return std::find(kMajorSupermarkets.begin(), kMajorSupermarkets.end(), s) != kMajorSupermarkets.end();
}

struct Item {
  html::NearbyRow row;
  bool major = false;
};

}  // namespace

std::vector<html::NeighbourhoodSection> loadNeighbourhood(Handler& h, double lat, double lng) {
  constexpr double kPi = 3.14159265358979323846;
  // Half the sides of a box reaching 5 km each way, at about 111 km to a degree. Degrees of
  // longitude shrink away from the equator, so the cosine widens them: at latitude -41, dLat is
  // about 0.045 and dLng about 0.060.
  const double dLat = 5.0 / 111, dLng = 5.0 / (111 * std::cos(lat * kPi / 180));
  std::map<std::string, std::vector<Item>> byCategory;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT category, name, COALESCE(sub_type, ''), COALESCE(address, ''), COALESCE((extra::jsonb)->>'brand', ''), lat, lng "
          "FROM amenities WHERE lat BETWEEN $1 AND $2 AND lng BETWEEN $3 AND $4",
          {lat - dLat, lat + dLat, lng - dLng, lng + dLng});
      while (rows.Next()) {
        Item it;
        std::string category, brand;
        try {
          // A row that cannot be read is skipped and the others still count. If the query itself
          // breaks off, the rows gathered so far are still shown.
          rows.Scan(category, it.row.Name, it.row.SubType, it.row.Address, brand, it.row.Lat, it.row.Lng);
        } catch (const std::exception&) {
          continue;
        }
        it.row.Distance = haversineKm(lat, lng, it.row.Lat, it.row.Lng);
        // The corners of the box lie about 7 km out; this trims it to a circle. Exactly 5 km stays
        // in.
        if (it.row.Distance > 5) continue;
        // Aged-care homes filed as hospitals are not hospitals.
        if (category == "hospital" && (it.row.SubType.find("Aged Care") != std::string::npos ||
                                       it.row.SubType.find("Rest Home") != std::string::npos))
          category = "aged_care";
        it.major = isMajor(brand) || isMajor(it.row.Name);
        byCategory[category].push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("loadNeighbourhood: read failed", {{"err", e.what()}});
  }
  std::vector<html::NeighbourhoodSection> out;
  for (const auto& c : kCategories) {
    auto it = byCategory.find(std::string(c.key));
    if (it == byCategory.end()) continue;
    auto& items = it->second;
    const bool brands = c.key == "supermarket";
    // Nearest first, except that the big supermarket chains precede the others whatever the
    // distance: a Countdown at 2.1 km is listed before a corner shop at 0.3 km. Sorting has to
    // precede the cap below, which would otherwise keep rows in the order they were read.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      if (brands && a.major != b.major) return a.major;
      return a.row.Distance < b.row.Distance;
    });
    html::NeighbourhoodSection s{std::string(c.key), std::string(c.label), std::string(c.icon), {}};
    for (size_t i = 0; i < items.size() && i < c.cap; ++i) s.Items.push_back(std::move(items[i].row));
    out.push_back(std::move(s));
  }
  return out;
}

Position geocodeAddressString(Handler& h, std::string_view address) {
  const std::string text(model::TrimSpace(address));
  if (text.empty()) return {};
  try {
    // A lookup that fails or runs out of time gives the same empty position as an address that is
    // not found. The page handler recognises it by its zero coordinates.
    if (auto found = nearestLinzAddress(h, text, 0.75, std::chrono::milliseconds(2500)))
      return {found->Lat, found->Lng};
  } catch (const std::exception& e) {
    logging::Warn("geocodeAddressString: lookup failed", {{"err", e.what()}});
  }
  return {};
}

std::vector<html::NeighbourhoodSuggestion> fetchNeighbourhoodSuggestions(Handler& h, std::string_view address) {
  std::vector<html::NeighbourhoodSuggestion> out;
  // Only the part before the first comma is searched: "12 Rata Street, Karori" looks for "12 Rata
  // Street". Without a comma the whole text is used. Fewer than three bytes return no suggestions.
  const std::string street(model::TrimSpace(address.substr(0, address.find(','))));
  if (street.size() < 3) return out;
  try {
    for (const auto& a : linz::SearchLocal(*h.DB, street)) {
      if (out.size() == 6) break;
      out.push_back({a.FullAddress, a.Latitude, a.Longitude});
    }
  } catch (const std::exception& e) {
    logging::Warn("fetchNeighbourhoodSuggestions: search failed", {{"err", e.what()}});
  }
  return out;
}

std::optional<double> parseCoordinate(std::string_view text, double limit) {
  // Plain decimals only: an optional sign, digits, at most one point with digits around it.
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0, point = 0;
  // Letters and spaces are refused here because std::stod would accept "1e5", "nan", "0x1F" or a
  // leading blank. One digit is enough, so ".5" and "5." pass.
  for (size_t j = i; j < text.size(); ++j) {
    if (std::isdigit(static_cast<unsigned char>(text[j]))) ++digits;
    else if (text[j] == '.' && point == 0) ++point;
    else return std::nullopt;
  }
  // Text without a digit, such as "-" or ".", would make std::stod throw. At 32 characters of
  // plain decimals the value also cannot leave the range of a double.
  if (digits == 0 || text.size() > 32) return std::nullopt;
  const double v = std::stod(std::string(text));
  // The limit is inclusive on both sides: with 180, "-180" passes and "180.5" does not.
  if (!std::isfinite(v) || std::fabs(v) > limit) return std::nullopt;
  return v;
}

std::string aerialTileURL(const Handler& h) {
  const std::string& key = h.cfg().LinzBasemapsAPIKey;
  // Without a key there is no tile address at all. The braces in the address below are left for
  // the map to fill in for each tile.
  if (key.empty()) return "";
  return "https://basemaps.linz.govt.nz/v1/tiles/aerial/WebMercatorQuad/{z}/{x}/{y}.webp?api=" + key;
}

void UITenantPortalNeighbourhood(Handler& h, http::Request& req, http::Response& res) {
  html::NeighbourhoodData d;
  const std::string address = req.Query("address");
  // Zero stands for "not given", so a missing, malformed or out-of-range value counts as absent.
  // With lat=-41.3, lng=abc and an address, lng becomes 0 and both values are replaced by the
  // geocoded ones, never mixed.
  double lat = parseCoordinate(req.Query("lat"), 90).value_or(0);
  double lng = parseCoordinate(req.Query("lng"), 180).value_or(0);
  if ((lat == 0 || lng == 0) && !address.empty()) {
    const Position p = geocodeAddressString(h, address);
    lat = p.Lat;
    lng = p.Lng;
  }
  // Usable coordinates give results, an address that was not found gives a message with
  // suggestions, and with neither the page opens blank. When coordinates came with the request,
  // the address is shown as given and is not checked against them.
  if (lat != 0 && lng != 0) {
    d.Address = address;
    d.Lat = lat;
    d.Lng = lng;
    d.HasResults = true;
    d.Sections = loadNeighbourhood(h, lat, lng);
    d.MapTileURL = aerialTileURL(h);
  } else if (!address.empty()) {
    d.Address = address;
    d.Flash = "flash.neighbourhood_not_found";
    d.Suggestions = fetchNeighbourhoodSuggestions(h, address);
  }
  render(res, req, [&](html::Html& b) { html::TenantPortalNeighbourhoodPage(b, req.ctx, d); });
}

}  // namespace handler
