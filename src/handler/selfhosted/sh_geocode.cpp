// The cloud's geocode endpoint for linked instances (POST /api/sh/geocode): a national address id,
// or the parts of a written address, answered with the matching entry of the cloud's copy of the
// national address register, its position and full address.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "handler/geocode.h"
#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "runtime/log.h"

namespace handler {
namespace {

using json = nlohmann::json;

constexpr size_t kGeocodeMaxBody = 4096;
constexpr auto kGeocodeTimeout = std::chrono::seconds(3);
// An entry farther than this from the written address by trigram distance is no match.
constexpr double kGeocodeMaxDistance = 0.65;

// The request's members; nothing when a member present is not of its type (or the body is not
// an object), which the endpoint answers as invalid JSON. A null member counts as absent.
struct GeocodeRequest {
  std::int64_t addressID = 0;
  std::string line1, suburb, city;
};
std::optional<GeocodeRequest> readGeocodeRequest(const json& b) {
  GeocodeRequest r;
  if (b.is_null()) return r;
  if (!b.is_object()) return std::nullopt;
  if (auto it = b.find("address_id"); it != b.end() && !it->is_null()) {
    if (!it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
    r.addressID = it->get<std::int64_t>();
  }
  for (auto [key, out] : {std::pair{"address_line1", &r.line1}, {"suburb", &r.suburb}, {"city", &r.city}}) {
    auto it = b.find(key);
    if (it == b.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  return r;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n\v\f") - a + 1);
}

// The text of a written address: the street line, then a blank and the suburb, a blank and the
// city, each trimmed; a part that was given adds its blank even when it is only blanks.
std::string geocodeQueryText(std::string_view line1, std::string_view suburb, std::string_view city) {
  std::string text = trimmed(std::string(line1));
  if (!suburb.empty()) text += " " + trimmed(std::string(suburb));
  if (!city.empty()) text += " " + trimmed(std::string(city));
  return text;
}

}  // namespace

void SHGeocode(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  // At most 4 KiB is read: a longer body is cut off there, and so no longer parses.
  const json b = json::parse(std::string_view(req.body).substr(0, kGeocodeMaxBody), nullptr, false);
  if (b.is_discarded()) return writeJSONError(res, 400, "invalid JSON");
  const auto r = readGeocodeRequest(b);
  if (!r) return writeJSONError(res, 400, "invalid JSON");
  std::optional<AddressPosition> found;
  try {
    if (r->addressID > 0) {
      found = linzAddressByID(h, r->addressID, kGeocodeTimeout);
    } else {
      const std::string text = geocodeQueryText(r->line1, r->suburb, r->city);
      if (text.empty()) return writeJSONError(res, 400, "missing address");
      found = nearestLinzAddress(h, text, kGeocodeMaxDistance, kGeocodeTimeout);
    }
  } catch (const std::exception& e) {
    logging::Warn("SHGeocode: lookup error", {{"instance_id", grant->instanceID}, {"err", e.what()}});
  }
  if (!found) return writeJSONError(res, 404, "no match");
  nlohmann::ordered_json out;
  out["address_id"] = found->AddressID;
  out["lat"] = found->Lat;
  out["lng"] = found->Lng;
  out["full_address"] = found->FullAddress;
  writeOrderedJSON(res, 200, out);
}

}  // namespace handler
