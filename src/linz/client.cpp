// The LINZ data service client.
#include "linz/client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "http/url.h"
#include "runtime/log.h"
#include "store/store.h"

namespace linz {

using json = nlohmann::json;

namespace {

// Runs address and building queries against the LINZ web feature service over HTTP, and address
// queries against the linz_addresses table. Search first asks the cache under the normalised query
// and, on a miss, builds a filter URL, fetches it through get, turns the JSON features into
// suggestions and stores them. LookupBuilding follows the same fetch path but skips the cache. The
// cache is a map plus a list in order of use, both guarded by mu_. cacheGet and cacheSet each take
// the lock themselves, so it is not held during a request.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
  // A string of nothing but white space gives an empty result. Otherwise both ends are inclusive:
  // "  ab " has b = 2 and e = 3, so 2 characters are kept.
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

std::string text(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
double number(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_number() ? it->get<double>() : 0;
}
std::int64_t integer(const json& o, const char* k) {
  auto it = o.find(k);
  // is_number also accepts a floating value, which get truncates, so 12.0 reads as 12.
  return it != o.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

// Query parameters form-encoded with their keys in byte order.
std::string encode(std::vector<std::pair<std::string, std::string>> kv) {
  // Byte order puts capitals first: "CQL_FILTER" comes before "count".
  std::sort(kv.begin(), kv.end());
  std::string out;
  for (const auto& [k, v] : kv) out += (out.empty() ? "" : "&") + http::QueryEscape(k) + "=" + http::QueryEscape(v);
  return out;
}

// One GET within the earlier of the client's time-out and the deadline.
cloudlink::HttpAnswer get(const std::string& url, std::chrono::milliseconds timeout, Deadline deadline) {
  // Forever is no real moment to count down to, so the client's time-out stands in for it. For
  // other deadlines the cast drops fractions: 0.4 ms left becomes 0.
  auto left = deadline == Forever
                  ? timeout
                  : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  cloudlink::HttpCall call;
  call.url = url;
  call.headers = {{"Accept", "application/json"}};
  call.timeout = std::max(std::chrono::milliseconds(1), std::min(timeout, left));
  call.maxBody = 4u << 20;
  // No request is sent once the time is used up. Status 0 is also what the callers take for a
  // failed transfer, so they throw Error with this text.
  if (left.count() <= 0) return {0, "", "deadline passed", ""};
  return cloudlink::Do(call);
}

}  // namespace

// Makes spellings of one query share a cache entry: "QUERY 0 " and "query 0" both become "query
// 0". The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of UTF-8 can be.
std::string normalizeKey(std::string_view q) {
  std::string k = trim(q);
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// For example, O'Neil 5% becomes O''Neil 5\%. Without the doubled quote the apostrophe would end
// the literal in the filter.
std::string EscapeCQL(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\'') out += "''";
    else if (c == '%' || c == '_') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

std::string SuggestionsJSON(const std::vector<AddressSuggestion>& list) {
  std::string out = "[";
  bool first = true;
  for (const auto& s : list) {
    // ordered_json keeps the members in the order they are set here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json o;
    o["full_address"] = s.FullAddress;
    o["address_line1"] = s.AddressLine1;
    o["suburb"] = s.Suburb;
    o["city"] = s.City;
    o["postcode"] = s.Postcode;
    // Zero stands for "not set" in the numeric members, so a coordinate of exactly 0 is left out
    // as well.
    if (s.Latitude != 0) o["latitude"] = s.Latitude;
    if (s.Longitude != 0) o["longitude"] = s.Longitude;
    if (!s.TerritorialAuthority.empty()) o["territorial_authority"] = s.TerritorialAuthority;
    if (s.AddressID != 0) o["address_id"] = s.AddressID;
    if (s.DPID != 0) o["dpid"] = s.DPID;
    // With the replace handler, invalid UTF-8 from a source becomes U+FFFD; the default handler
    // would throw and lose the whole list.
    out += (first ? "" : ",") + o.dump(-1, ' ', false, json::error_handler_t::replace);
    first = false;
  }
  return out + "]";
}

Client::Client(Settings s) : s_(std::move(s)) {
  while (!s_.RootURL.empty() && s_.RootURL.back() == '/') s_.RootURL.pop_back();
}

// The slash is added here, which is why the constructor strips trailing ones from RootURL.
std::string Client::keyedURL() const { return s_.RootURL + "/services;key=" + http::PathEscape(s_.APIKey) + "/wfs"; }

std::string Client::wfsURL() const { return s_.BaseURL.empty() ? keyedURL() : s_.BaseURL; }

size_t Client::cacheSize() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::optional<std::vector<AddressSuggestion>> Client::cacheGet(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  // An expired entry is a miss but stays in place. It still counts in cacheSize until cacheSet
  // refreshes it or evicts it.
  if (it == entries_.end() || it->second.expires < std::chrono::steady_clock::now()) return std::nullopt;
  order_.splice(order_.end(), order_, it->second.pos);  // most recently used
  return it->second.results;
}

void Client::cacheSet(const std::string& key, std::vector<AddressSuggestion> list) {
  std::lock_guard lock(mu_);
  auto expires = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // The key can be present already, either expired or stored by another thread that missed at the
  // same time. The entry is then refreshed in place, so order_ never lists a key twice.
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.results = std::move(list);
    it->second.expires = expires;
    order_.splice(order_.end(), order_, it->second.pos);
    return;
  }
  // entries_ and order_ hold the same keys and must change together. The map entry goes first
  // because its key is read from the list node. At 200 entries a new key evicts one, then brings
  // the count back to 200.
  while (entries_.size() >= kCacheSize && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  // The stored iterator lets a hit move its key without searching the list. It stays valid because
  // splice relinks nodes and does not copy them.
  entries_[key] = Entry{std::move(list), expires, std::prev(order_.end())};
}

std::vector<AddressSuggestion> Client::Search(std::string_view q, Deadline deadline) {
  const std::string key = normalizeKey(q);
  if (auto hit = cacheGet(key)) {
    logging::Debug("linz: cache hit", {{"q", std::string(q)}});
    return *hit;
  }
  logging::Debug("linz: address search", {{"q", std::string(q)}});
  const std::string filter = "full_address ILIKE '%" + EscapeCQL(q) + "%' AND address_lifecycle='Current'";
  const std::string url = wfsURL() + "?" +
                          encode({{"service", "WFS"},
                                  {"version", "2.0.0"},
                                  {"request", "GetFeature"},
                                  {"typeNames", s_.TypePrefix + ":layer-105689"},
                                  {"count", "10"},
                                  {"outputFormat", "application/json"},
                                  {"CQL_FILTER", filter}});
  auto a = get(url, s_.Timeout, deadline);
  if (a.status == 0) throw Error("linz: http: " + a.error);
  if (a.status != 200) throw Error("linz: unexpected status " + std::to_string(a.status));
  // With exceptions off, malformed JSON yields a discarded value, which fails the is_object test
  // below and so ends as Error like other bad answers.
  json doc = json::parse(a.body, nullptr, false);
  if (!doc.is_object() || (doc.contains("features") && !doc["features"].is_array()))
    throw Error("linz: decode: not a feature collection");
  std::vector<AddressSuggestion> out;
  for (const auto& f : doc.value("features", json::array())) {
    if (!f.is_object() || !f.contains("properties") || !f["properties"].is_object()) continue;
    const json& p = f["properties"];
    std::string road = text(p, "full_road_name"), town = text(p, "town_city");
    // Features without a road or town are dropped, so fewer than the ten requested may come back.
    if (road.empty() || town.empty()) continue;
    AddressSuggestion s;
    s.FullAddress = text(p, "full_address");
    s.AddressLine1 = text(p, "full_address_number") + " " + road;
    s.Suburb = text(p, "suburb_locality");
    s.City = town;
    // The y coordinate is the latitude and x the longitude.
    s.Latitude = number(p, "gd2000_ycoord");
    s.Longitude = number(p, "gd2000_xcoord");
    s.TerritorialAuthority = text(p, "territorial_authority");
    s.AddressID = integer(p, "address_id");
    out.push_back(std::move(s));
  }
  // Reached only after a good answer, so failures are asked again next time. An empty list is
  // cached too.
  cacheSet(key, out);
  return out;
}

std::optional<BuildingInfo> Client::LookupBuilding(std::string_view suburbIn, std::string_view cityIn,
                                                   Deadline deadline) {
  const std::string suburb = trim(suburbIn), city = trim(cityIn);
  if (suburb.empty() && city.empty()) return std::nullopt;
  logging::Debug("linz: building lookup", {{"suburb", suburb}, {"city", city}});
  std::string filter;
  if (!suburb.empty() && !city.empty())
    filter = "suburb_locality='" + EscapeCQL(suburb) + "' AND town_city='" + EscapeCQL(city) + "'";
  else if (!suburb.empty()) filter = "suburb_locality='" + EscapeCQL(suburb) + "'";
  else filter = "town_city='" + EscapeCQL(city) + "'";
  // This layer is always read from the keyed address; a BaseURL set for address searches has no
  // effect here.
  const std::string url = keyedURL() + "?" +
                          encode({{"service", "WFS"},
                                  {"version", "2.0.0"},
                                  {"request", "GetFeature"},
                                  {"typeNames", s_.TypePrefix + ":layer-101290"},
                                  {"count", "1"},
                                  {"outputFormat", "application/json"},
                                  {"propertyName", "territorial_authority,use,suburb_locality,town_city"},
                                  {"CQL_FILTER", filter}});
  auto a = get(url, s_.Timeout, deadline);
  if (a.status == 0) throw Error("linz: building http: " + a.error);
  if (a.status != 200) {
    // The exception carries only the status, so the start of the body goes to the debug log.
    logging::Debug("linz: building error response",
                   {{"status", static_cast<int>(a.status)}, {"body", a.body.substr(0, 500)}});
    throw Error("linz: building unexpected status " + std::to_string(a.status));
  }
  json doc = json::parse(a.body, nullptr, false);
  if (!doc.is_object()) throw Error("linz: building decode: not a feature collection");
  const json features = doc.value("features", json::array());
  // Here a missing or non-array "features" counts as no match, whereas Search throws when it is
  // present but not an array.
  if (features.is_array() && !features.empty() && features[0].is_object() && features[0].contains("properties")) {
    const json& p = features[0]["properties"];
    return BuildingInfo{text(p, "territorial_authority"), text(p, "use"), text(p, "suburb_locality"),
                        text(p, "town_city")};
  }
  logging::Debug("linz: no building match", {{"suburb", suburb}, {"city", city}});
  return std::nullopt;
}

std::vector<AddressSuggestion> SearchLocal(store::Store& db, std::string_view q) {
  std::vector<AddressSuggestion> out;
  auto rows = db.QueryNoRLS(
      "SELECT address_id, full_address, COALESCE(full_address_number, ''), COALESCE(full_road_name, ''), "
      "COALESCE(suburb_locality, ''), COALESCE(town_city, ''), COALESCE(territorial_authority, ''), "
      "COALESCE(gd2000_xcoord, 0), COALESCE(gd2000_ycoord, 0), "
      "CASE WHEN postcode IS NULL OR postcode = 'NONE' THEN '' ELSE postcode END, COALESCE(dpid, 0) "
      "FROM linz_addresses WHERE full_address ILIKE '%' || $1 || '%' LIMIT 10",
      {std::string(q)});
  while (rows.Next()) {
    AddressSuggestion s;
    std::string number, road;
    // The targets must follow the column order of the SELECT, where x comes before y: longitude
    // first, then latitude.
    rows.Scan(s.AddressID, s.FullAddress, number, road, s.Suburb, s.City, s.TerritorialAuthority, s.Longitude,
              s.Latitude, s.Postcode, s.DPID);
    if (!number.empty() && !road.empty()) s.AddressLine1 = number + " " + road;
    out.push_back(std::move(s));
  }
  // The statement has a LIMIT but no ORDER BY, so this orders just the rows fetched.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.FullAddress < b.FullAddress; });
  return out;
}

bool HasLocalAddresses(store::Store& db) {
  try {
    std::int64_t id = 0;
    return db.QueryRowNoRLS("SELECT address_id FROM linz_addresses LIMIT 1").TryScan(id);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace linz
