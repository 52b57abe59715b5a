// The instance's reference-data client.
#include "shclient/client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace shclient {

using json = nlohmann::json;

namespace {

// Asks the cloud service for council values, market rents and addresses over signed GET requests
// and keeps the answers in the local database, where later lookups find them. The public calls
// check that the instance is linked, fetch through one shared request method, check the JSON's
// shape and hand each part to a save helper. The helpers log database errors and carry on, so a
// failed write never reaches the caller. Rent lookups that found nothing are remembered for a
// while in memory, under a mutex.
constexpr size_t kMaxReply = 2u << 20;
constexpr auto kMissMemory = std::chrono::minutes(10);
// Bounds the memory of misses, whose keys come from whatever suburbs callers ask about.
constexpr size_t kMaxMisses = 10000;

// The readers below turn a missing key or a value of the wrong type into a default instead of
// throwing, so one odd field doesn't lose the whole record. They need o to be an object, which the
// callers check first.
std::string text(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A fractional number is cut towards zero: 512.9 becomes 512.
std::int64_t integer(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}
double number(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_number() ? it->get<double>() : 0;
}
// Unlike integer(), this keeps "not given" apart from a real 0, so the column becomes NULL rather
// than a value of zero.
std::optional<std::int64_t> optInt(const json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<std::int64_t>();
}
std::optional<double> optNum(const json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The first row stored for an area, period and bedroom count stays; a later one with the same
// three is ignored. Each row has its own try block, so a failing one doesn't stop the caller's
// loop.
void saveSnapshot(store::Store& db, const json& s) {
  if (!s.is_object()) return;
  try {
    db.ExecNoRLS(
        "INSERT INTO market_rent_snapshots (id, ta, period, bedrooms, median_weekly, lower_q, upper_q, active_bonds) "
        "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (ta, period, bedrooms) DO NOTHING",
        {runtime::New(), text(s, "ta"), text(s, "period"), integer(s, "bedrooms"), integer(s, "median_weekly"),
         integer(s, "lower_q"), integer(s, "upper_q"), integer(s, "active_bonds")});
  } catch (const std::exception& e) {
    logging::Debug("shclient: snapshot not saved", {{"err", e.what()}});
  }
}

// A median of 0 also stands for a missing or non-numeric one, and such a record isn't stored. The
// reply's period_end fills both date columns.
void saveMarketRent(store::Store& db, const json& m) {
  if (!m.is_object() || integer(m, "median_rent_cents") == 0) return;
  try {
    db.ExecNoRLS(
        "INSERT INTO market_rent_data (id, suburb, city, bedrooms, median_rent_cents, lower_quartile_cents, "
        "upper_quartile_cents, sample_count, period_start, period_end) "
        "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8, $9::date, $9::date) ON CONFLICT DO NOTHING",
        {runtime::New(), text(m, "suburb"), text(m, "city"), integer(m, "bedrooms"), integer(m, "median_rent_cents"),
         integer(m, "lower_quartile_cents"), integer(m, "upper_quartile_cents"), integer(m, "sample_count"),
         text(m, "period_end")});
  } catch (const std::exception& e) {
    logging::Debug("shclient: market rent not saved", {{"err", e.what()}});
  }
}

// Keeps one row per property: a new reply replaces every value, also with NULL where a number is
// now missing. fetched_at is set to the present time here, and EnrichProperty reads it to decide
// whether to ask again. An empty valuation date becomes NULL before the cast to a date.
void saveEnrichmentCache(store::Store& db, std::string_view propertyID, const json& c) {
  if (!c.is_object()) return;
  try {
    db.ExecNoRLS(
        "INSERT INTO sh_enrichment_cache (property_id, capital_value_cents, land_value_cents, improvement_value_cents, "
        "annual_rates_cents, valuation_date, land_area_sqm, title_number, legal_description, land_use, "
        "valuation_number, territorial_authority, source, fetched_at) "
        "VALUES ($1::uuid, $2, $3, $4, $5, NULLIF($6, '')::date, $7, $8, $9, $10, $11, $12, $13, $14) "
        "ON CONFLICT (property_id) DO UPDATE SET capital_value_cents = excluded.capital_value_cents, "
        "land_value_cents = excluded.land_value_cents, improvement_value_cents = excluded.improvement_value_cents, "
        "annual_rates_cents = excluded.annual_rates_cents, valuation_date = excluded.valuation_date, "
        "land_area_sqm = excluded.land_area_sqm, title_number = excluded.title_number, "
        "legal_description = excluded.legal_description, land_use = excluded.land_use, "
        "valuation_number = excluded.valuation_number, territorial_authority = excluded.territorial_authority, "
        "source = excluded.source, fetched_at = excluded.fetched_at",
        {store::NormalizeID(propertyID), optInt(c, "capital_value_cents"), optInt(c, "land_value_cents"),
         optInt(c, "improvement_value_cents"), optInt(c, "annual_rates_cents"), text(c, "valuation_date"),
         optNum(c, "land_area_sqm"), text(c, "title_number"), text(c, "legal_description"), text(c, "land_use"),
         text(c, "valuation_number"), text(c, "territorial_authority"), text(c, "source"),
         std::chrono::system_clock::now()});
  } catch (const std::exception& e) {
    logging::Debug("shclient: enrichment cache not saved", {{"err", e.what()}});
  }
}

std::vector<Suggestion> searchCachedAddresses(store::Store& db, std::string_view q) {
  std::vector<Suggestion> out;
  try {
    auto rows = db.QueryNoRLS(
        "SELECT address_id, full_address, COALESCE(full_road_name, ''), COALESCE(suburb_locality, ''), COALESCE(town_city, ''), "
        "CASE WHEN postcode IS NULL OR postcode = 'NONE' THEN '' ELSE postcode END, COALESCE(gd2000_xcoord, 0), "
        "COALESCE(gd2000_ycoord, 0), COALESCE(territorial_authority, ''), COALESCE(dpid, 0) "
        "FROM linz_addresses WHERE full_address ILIKE '%' || $1 || '%' ORDER BY full_address LIMIT 10",
        {std::string(q)});
    while (rows.Next()) {
      Suggestion s;
      try {
        rows.Scan(s.AddressID, s.FullAddress, s.AddressLine1, s.Suburb, s.City, s.Postcode, s.Longitude, s.Latitude,
                  s.TerritorialAuthority, s.DPID);
      } catch (const store::ScanError&) {
        // A row that can't be read into the fields is left out and the rest are kept. Other errors
        // end the search below, which then drops the rows gathered so far.
        continue;
      }
      out.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    logging::Debug("shclient: local address search failed", {{"err", e.what()}});
    out.clear();
  }
  return out;
}

void cacheAddress(store::Store& db, const Suggestion& s) {
  // 0 is what integer() gives for a missing address_id; rows stored under it would all collide on
  // the one key.
  if (s.AddressID == 0) return;
  try {
    db.ExecNoRLS(
        "INSERT INTO linz_addresses (address_id, full_address, full_road_name, suburb_locality, town_city, "
        "territorial_authority, gd2000_xcoord, gd2000_ycoord, postcode, dpid) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT (address_id) DO NOTHING",
        {s.AddressID, s.FullAddress, s.AddressLine1, s.Suburb, s.City, s.TerritorialAuthority, s.Longitude, s.Latitude,
         s.Postcode, s.DPID});
  } catch (const std::exception& e) {
    logging::Debug("shclient: address not cached", {{"err", e.what()}});
  }
}

// Makes a comparison key: ASCII letters are lowered and each run of spaces, tabs and commas
// becomes one space. The space is written only before a following character, so none is left at
// either end: " 12 High St, Karori " becomes "12 high st karori".
std::string lowerKey(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == ',') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

// Writes the parameters in alphabetical order and escapes the values. With an address, city is
// sent even when empty; without one, empty parts are left out: suburb "Karori", no city and 2
// bedrooms give "bedrooms=2&suburb=Karori".
std::string enrichQuery(bool withAddress, std::string_view address, std::string_view suburb, std::string_view city,
                        int bedrooms) {
  std::vector<std::pair<std::string, std::string>> kv;
  if (withAddress) kv.push_back({"address", std::string(address)});
  if (bedrooms > 0) kv.push_back({"bedrooms", std::to_string(bedrooms)});
  if (withAddress || !city.empty()) kv.push_back({"city", std::string(city)});
  if (!suburb.empty()) kv.push_back({"suburb", std::string(suburb)});
  std::string out;
  for (const auto& [k, v] : kv) out += (out.empty() ? "" : "&") + k + "=" + http::QueryEscape(v);
  return out;
}

// IsLinked is tested for being set before it is called, because calling an empty std::function
// throws.
bool Client::usable() const { return !BaseURL.empty() && !MachineKey.empty() && IsLinked && IsLinked(); }

// Returns a body only for status 200; in every other case the body is dropped and the error text
// describes the failure.
Client::Answer Client::get(const std::string& pathAndQuery) const {
  const auto unix =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  cloudlink::HttpCall call;
  call.url = cloudlink::CloudURL(BaseURL, pathAndQuery);
  // The authorization is made from the same path and query that go into the URL, with an empty
  // body and the current Unix time, so both must be built from one string.
  call.headers = {{"Authorization", cloudlink::MachineAuthorization(MachineKey, "GET", pathAndQuery, "", unix)},
                  {"User-Agent", "TallowBrook-Self-Hosted/1"}};
  call.timeout = Timeout;
  // 2u << 20 is 2,097,152 bytes, or 2 MiB.
  call.maxBody = kMaxReply;
  auto a = cloudlink::Do(call);
  if (a.status == 0) return {0, "", a.error};
  if (a.status != 200) return {a.status, "", "HTTP " + std::to_string(a.status)};
  return {a.status, std::move(a.body), ""};
}

void Client::EnrichProperty(std::string_view propertyID, std::string_view address, std::string_view suburb,
                            std::string_view city, int bedrooms) const {
  if (!usable() || !DB) return;
  try {
    std::optional<store::TimePoint> fetched;
    // A row fetched 29 days ago ends the call without a request; one 30 days old or more, or no
    // row, leads to a new one.
    if (DB->QueryRowNoRLS("SELECT fetched_at FROM sh_enrichment_cache WHERE property_id = $1::uuid",
                          {store::NormalizeID(propertyID)})
            .TryScan(fetched) &&
        fetched && std::chrono::system_clock::now() - *fetched < std::chrono::hours(24 * 30))
      return;
  } catch (const std::exception&) {
    // An unreadable time asks again.
  }
  auto a = get("/api/sh/enrich?" + enrichQuery(true, address, suburb, city, bedrooms));
  // With exceptions turned off, parse returns a discarded value for bad JSON, which then fails the
  // object check below.
  json reply = a.error.empty() ? json::parse(a.body, nullptr, false) : json();
  if (!a.error.empty() || !reply.is_object()) {
    logging::Warn("shclient: enrich failed", {{"property", std::string(propertyID)},
                                              {"err", a.error.empty() ? "decode: not a JSON object" : a.error}});
    return;
  }
  // Only this part renews fetched_at, so a reply without a council object leaves the property due
  // for another request.
  if (reply.contains("council")) saveEnrichmentCache(*DB, propertyID, reply["council"]);
  if (reply.contains("market_rent")) saveMarketRent(*DB, reply["market_rent"]);
  if (auto s = reply.find("snapshots"); s != reply.end() && s->is_array())
    for (const auto& snap : *s) saveSnapshot(*DB, snap);
}

void Client::SeedSnapshots() const {
  if (!usable() || !DB) return;
  auto a = get("/api/sh/enrich/snapshots");
  json reply = a.error.empty() ? json::parse(a.body, nullptr, false) : json();
  if (!a.error.empty() || !reply.is_array()) {
    logging::Warn("shclient: seed snapshots failed", {{"err", a.error.empty() ? "decode: not a JSON array" : a.error}});
    return;
  }
  for (const auto& snap : reply) saveSnapshot(*DB, snap);
  // The count is of entries received, including those already stored.
  logging::Info("shclient: seeded market rent snapshots", {{"count", static_cast<int>(reply.size())}});
}

void Client::FetchMarketRent(std::string_view suburb, std::string_view city, int bedrooms) const {
  if (!usable() || !DB) return;
  const runtime::TimePoint now = (Clock ? *Clock : runtime::SystemClock()).Now();
  const std::string key = lowerKey(suburb) + "|" + std::to_string(bedrooms);
  {
    // The lock covers only the lookup and is released before the request, so a slow reply doesn't
    // hold up other threads.
    std::lock_guard lock(misses_->mu);
    if (auto it = misses_->until.find(key); it != misses_->until.end()) {
      // A miss noted at 12:00 blocks requests until 12:10; at 12:10 exactly it is erased and the
      // cloud is asked again.
      if (it->second > now) return;
      misses_->until.erase(it);
    }
  }
  auto a = get("/api/sh/enrich?" + enrichQuery(false, "", suburb, city, bedrooms));
  json reply = a.error.empty() ? json::parse(a.body, nullptr, false) : json();
  bool found = false;
  if (!a.error.empty() || !reply.is_object()) {
    logging::Warn("shclient: fetch market rent failed",
                  {{"suburb", std::string(suburb)}, {"err", a.error.empty() ? "decode: not a JSON object" : a.error}});
  } else if (auto m = reply.find("market_rent");
             m != reply.end() && m->is_object() && integer(*m, "median_rent_cents") > 0) {
    saveMarketRent(*DB, *m);
    found = true;
  }
  if (found) return;
  // Reached after a failed request as well as an empty answer, so an unreachable service isn't
  // asked for the same key on every call.
  std::lock_guard lock(misses_->mu);
  if (misses_->until.size() >= kMaxMisses) {
    // Expired entries go first; if the map is still full, it is emptied, which costs only some
    // repeated requests.
    for (auto it = misses_->until.begin(); it != misses_->until.end();)
      it = it->second <= now ? misses_->until.erase(it) : std::next(it);
    if (misses_->until.size() >= kMaxMisses) misses_->until.clear();
  }
  misses_->until[key] = now + kMissMemory;
}

std::vector<Suggestion> Client::SuggestAndCache(store::Store& db, std::string_view q) const {
  std::vector<Suggestion> local = searchCachedAddresses(db, q);
  // A full page from the local copy, or no link to ask: the local rows are the answer.
  if (local.size() >= 10 || BaseURL.empty() || MachineKey.empty() || !IsLinked || !IsLinked()) return local;
  auto a = get("/api/sh/address-suggest?q=" + http::QueryEscape(q));
  json reply = a.error.empty() ? json::parse(a.body, nullptr, false) : json();
  // A null reply counts as an empty list, so the local rows still fill the answer.
  if (!a.error.empty() || !(reply.is_array() || reply.is_null())) {
    logging::Warn("shclient: address suggest cloud fetch failed",
                  {{"q", std::string(q)}, {"err", a.error.empty() ? "decode: not a JSON array" : a.error}});
    return local;
  }
  std::vector<Suggestion> out;
  std::set<std::string> seen;
  if (reply.is_array()) {
    for (const auto& e : reply) {
      if (!e.is_object()) continue;
      Suggestion s;
      s.AddressID = integer(e, "address_id");
      s.FullAddress = text(e, "full_address");
      s.AddressLine1 = text(e, "address_line1");
      s.Suburb = text(e, "suburb");
      s.City = text(e, "city");
      s.Postcode = text(e, "postcode");
      s.Longitude = number(e, "longitude");
      s.Latitude = number(e, "latitude");
      s.TerritorialAuthority = text(e, "territorial_authority");
      s.DPID = integer(e, "dpid");
      // Caching comes before the limit and the duplicate check, so addresses not returned now are
      // still stored, and before the move that empties s.
      cacheAddress(db, s);
      if (out.size() < 10 && seen.insert(lowerKey(s.FullAddress)).second) out.push_back(std::move(s));
    }
  }
  // Cloud rows come first and local ones fill the places left: 7 from the cloud and 5 local, 2 of
  // them duplicates, give 10.
  for (auto& s : local)
    if (out.size() < 10 && seen.insert(lowerKey(s.FullAddress)).second) out.push_back(std::move(s));
  return out;
}

}  // namespace shclient
