// The loopback fake of the address and council data services.
#include "council/testing/fake_sources.h"

#include <chrono>
#include <regex>

#include <nlohmann/json.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"

namespace addrfake {

using json = nlohmann::json;

namespace {

// The cast to unsigned char matters because std::tolower is undefined for a negative value, which
// a byte above 127 is where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void answer(http::Response& res, int status, const std::string& body) {
  res.status = status;
  res.headers.Set("Content-Type", "application/json");
  res.body = body;
}

// The quoted value after "name='" in a CQL filter, quotes undoubled and escapes dropped.
std::string cqlValue(const std::string& filter, const std::string& name) {
  // The text searched for is the name plus "='", so the value starts name.size() + 2 further on.
  // With name "town_city", the filter town_city='O''Brien' gives O'Brien. A name that is not found
  // gives "", which the building lookup in handle takes as no condition.
  size_t p = filter.find(name + "='");
  if (p == std::string::npos) return "";
  std::string out;
  for (size_t i = p + name.size() + 2; i < filter.size(); ++i) {
    if (filter[i] == '\'') {
      // Two quotes in a row stand for one quote inside the value; a single one closes it and ends
      // the loop.
      if (i + 1 < filter.size() && filter[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      break;
    }
    if (filter[i] == '\\' && i + 1 < filter.size()) {
      out += filter[++i];
      continue;
    }
    out += filter[i];
  }
  return out;
}

}  // namespace

// Gives for example "12 Queen Street, Kelburn, Wellington". The LINZ branch of handle both
// searches this text and returns it as full_address, so a change of format changes what matches.
std::string Address::full() const { return number + " " + road + ", " + suburb + ", " + town; }

// Each piece between wildcards is looked for after the end of the piece before. For "%queen%st"
// the pieces are "", "queen" and "st"; in "12 Queen St" they are found at 3 and 9, and the end
// reached, 11, is the length of the text, so it matches.
bool likeMatch(const std::string& text, const std::string& pattern) {
  const std::string t = lower(text), p = lower(pattern);
  // Split on % and find the pieces in order.
  size_t pos = 0, start = 0;
  bool anchoredStart = p.empty() || p[0] != '%';
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : p) {
    if (c == '%') {
      pieces.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The text after the last % is a piece too, so n wildcards give n + 1 pieces. Leading, trailing
  // or adjacent wildcards leave empty pieces, which the loop below skips.
  pieces.push_back(cur);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    size_t f = t.find(pieces[i], pos);
    if (f == std::string::npos) return false;
    if (i == 0 && anchoredStart && f != 0) return false;
    pos = f + pieces[i].size();
    (void)start;
  }
  // An empty pattern matches any text. An ArcGIS query without an UPPER('...') clause relies on
  // this and gets the first feature of its layer.
  return p.empty() || p.back() == '%' || pos == t.size();
}

// Port 0 lets the system pick a free port, so several fakes can run side by side. Listen comes
// before the thread starts, so that origin() has a port to report once the constructor returns.
// The handler captures this, so the object must stay where it was built.
FakeSources::FakeSources() {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 8;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

// The server is told to stop first, so that Serve can return and the join can finish. The join
// cannot be left out: destroying a thread that is still joinable ends the process.
FakeSources::~FakeSources() {
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeSources::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

// Like the other setters this takes mu_, because handle reads the fixtures on the server's
// threads; a test may therefore add data while requests are running.
void FakeSources::addAddress(Address a) {
  std::lock_guard lock(mu_);
  addresses_.push_back(std::move(a));
}
void FakeSources::addBuilding(const std::string& suburb, const std::string& town, const std::string& ta) {
  std::lock_guard lock(mu_);
  buildings_.push_back({suburb, town, ta});
}
// The attributes are parsed here, so malformed JSON throws in the test's setup and not inside a
// request. The searchable address is the attribute named by field, or "" if there is none; an
// attribute that is not a string throws.
void FakeSources::addFeature(const std::string& key, const std::string& field, const std::string& attrs) {
  std::lock_guard lock(mu_);
  json a = json::parse(attrs);
  features_[key].push_back({a.value(field, std::string()), attrs});
  addressFields_[key] = field;
}
void FakeSources::addAuckland(const std::string& id, const std::string& address, const std::string& rate) {
  std::lock_guard lock(mu_);
  auckland_.push_back({id, address, rate});
}
// The number is kept as text, so that the details request can compare it directly with its dpid
// parameter; replies turn it back into a number.
void FakeSources::addPostal(long long dpid, const std::string& full, const std::string& postcode,
                            const std::string& mb) {
  std::lock_guard lock(mu_);
  postal_.push_back({std::to_string(dpid), full, postcode, mb});
}
void FakeSources::setPostalDelay(int ms) {
  std::lock_guard lock(mu_);
  postalDelay_ = ms;
}
// One status is held per prefix, and handle removes it on first use. A second call with the same
// prefix before that replaces the status rather than queuing another failure.
void FakeSources::failNext(const std::string& prefix, int status) {
  std::lock_guard lock(mu_);
  fail_[prefix] = status;
}
// An empty prefix selects the whole log. The result is a copy, so requests arriving later do not
// change it.
std::vector<Recorded> FakeSources::requests(const std::string& prefix) const {
  std::lock_guard lock(mu_);
  std::vector<Recorded> out;
  for (const auto& r : log_)
    if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
  return out;
}
int FakeSources::maxPostalInFlight() const {
  std::lock_guard lock(mu_);
  return postalMax_;
}
// Only the log and the postal peak are reset; fixtures, the delay and waiting failures stay.
// Postal requests still in progress are counted again in the peak when the next one arrives.
void FakeSources::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
  postalMax_ = 0;
}

// Each request is logged before anything is decided, so scripted failures and unknown paths also
// show up in requests(). Then a scripted failure wins over the normal routes, which are tried by
// path in turn.
void FakeSources::handle(http::Request& req, http::Response& res) {
  Recorded rec;
  rec.path = req.path;
  const http::Values values = http::ParseQuery(req.rawQuery);
  for (const auto& [k, v] : values.Pairs()) rec.query[k] = v;
  rec.referer = req.Header("Referer");
  rec.userAgent = req.Header("User-Agent");
  rec.accept = req.Header("Accept");
  const auto& q = rec.query;
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  // A unique_lock is used because the postal branch must let go of the mutex while it waits.
  std::unique_lock lock(mu_);
  log_.push_back(rec);
  // The map is sorted, so when several prefixes fit, the first in string order is used: "/linz"
  // goes before "/linz/a". One entry is spent per request.
  for (auto it = fail_.begin(); it != fail_.end(); ++it)
    if (req.path.rfind(it->first, 0) == 0) {
      // The status is copied first because erase invalidates the iterator.
      int status = it->second;
      fail_.erase(it);
      return answer(res, status, R"({"error":"scripted"})");
    }
  const std::string& p = req.path;
  if (p.rfind("/linz/", 0) == 0 && p.size() > 4 && p.substr(p.size() - 4) == "/wfs") {
    const std::string filter = get("CQL_FILTER");
    json features = json::array();
    if (get("typeNames").find("layer-105689") != std::string::npos) {
      // full_address ILIKE '%…%': the value with its CQL escapes undone.
      std::string v;
      size_t b = filter.find("'%"), e = filter.rfind("%'");
      if (b != std::string::npos && e != std::string::npos && e > b) v = filter.substr(b + 2, e - b - 2);
      std::string plain;
      // A backslash yields the character after it, and a doubled quote yields one quote: v[i++]
      // appends the first and the loop's own step passes the second. If no value was found, the
      // empty text matches every address.
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) plain += v[++i];
        else if (v[i] == '\'' && i + 1 < v.size() && v[i + 1] == '\'') plain += v[i++];
        else plain += v[i];
      }
      for (const auto& a : addresses_) {
        // A reply carries at most ten addresses, in the order they were added.
        if (features.size() >= 10) break;
        if (lower(a.full()).find(lower(plain)) == std::string::npos) continue;
        features.push_back({{"type", "Feature"},
                            {"properties",
                             {{"address_id", a.id},
                              {"full_address", a.full()},
                              {"full_address_number", a.number},
                              {"full_road_name", a.road},
                              {"suburb_locality", a.suburb},
                              {"town_city", a.town},
                              {"address_lifecycle", "Current"},
                              {"gd2000_xcoord", a.x},
                              {"gd2000_ycoord", a.y},
                              {"territorial_authority", a.ta}}}});
      }
    } else if (get("typeNames").find("layer-101290") != std::string::npos) {
      // Here the comparison is exact, including case. A condition missing from the filter is
      // ignored, and the first building that fits ends the search, so the reply has one feature or
      // none.
      const std::string suburb = cqlValue(filter, "suburb_locality"), town = cqlValue(filter, "town_city");
      for (const auto& b : buildings_) {
        if ((!suburb.empty() && b[0] != suburb) || (!town.empty() && b[1] != town)) continue;
        features.push_back({{"type", "Feature"},
                            {"properties",
                             {{"territorial_authority", b[2]},
                              {"use", "Residential"},
                              {"suburb_locality", b[0]},
                              {"town_city", b[1]}}}});
        break;
      }
    }
    return answer(res, 200, json{{"type", "FeatureCollection"}, {"features", features}}.dump());
  }
  if (p.rfind("/arcgis/", 0) == 0) {
    // 8 is the length of "/arcgis/", so "/arcgis/wellington_city/query" gives "wellington_city".
    const std::string key = p.substr(8, p.find('/', 8) - 8);
    const std::string where = get("where");
    // UPPER(Field) LIKE UPPER('%…%'): the pattern of the first clause, quotes undoubled.
    std::string pat;
    // Including the quote in the search passes over UPPER(Address), the field, and lands on the
    // pattern, which starts 7 characters later.
    size_t b = where.find("UPPER('");
    if (b != std::string::npos) {
      for (size_t i = b + 7; i < where.size(); ++i) {
        if (where[i] == '\'') {
          if (i + 1 < where.size() && where[i + 1] == '\'') {
            pat += '\'';
            ++i;
            continue;
          }
          break;
        }
        pat += where[i];
      }
    }
    json features = json::array();
    // An unknown key makes an empty entry in the map, so such a layer answers 200 with no features
    // instead of an error.
    for (const auto& [addr, attrs] : features_[key])
      if (likeMatch(addr, pat)) {
        features.push_back({{"attributes", json::parse(attrs)}});
        break;
      }
    return answer(res, 200, json{{"features", features}}.dump());
  }
  if (p == "/auckland/search") {
    json items = json::array();
    // Just the first two characters are compared below, so the query "12 Queen" also returns an
    // address starting "120".
    const std::string query = lower(get("query"));
    for (const auto& a : auckland_) {
      const std::string addr = lower(a[1]);
      // The council's search is loose: any item sharing the first word.
      if (addr.substr(0, 2) == query.substr(0, 2)) items.push_back({{"id", a[0]}, {"address", a[1]}});
    }
    return answer(res, 200, json{{"items", items}}.dump());
  }
  if (p.rfind("/auckland/properties/", 0) == 0) {
    for (const auto& a : auckland_)
      if (p == "/auckland/properties/" + a[0] + "/rate-assessment") return answer(res, 200, a[2]);
    return answer(res, 404, "{}");
  }
  if (p.rfind("/nzpost/legacy/api/", 0) == 0) {
    // The counters change under the lock, but the wait happens without it. Were the lock kept,
    // requests would queue on it and the peak could never rise above one.
    ++postalInFlight_;
    postalMax_ = std::max(postalMax_, postalInFlight_);
    int delay = postalDelay_;
    lock.unlock();
    if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    lock.lock();
    --postalInFlight_;
    // A match counts in either direction, so a query longer than the stored address still finds
    // it, as does a fragment.
    if (p == "/nzpost/legacy/api/suggest") {
      json addrs = json::array();
      for (const auto& a : postal_)
        if (lower(a[1]).find(lower(get("q"))) != std::string::npos ||
            lower(get("q")).find(lower(a[1])) != std::string::npos)
          addrs.push_back({{"DPID", std::stoll(a[0])}, {"FullAddress", a[1]}, {"SourceDesc", "Postal\\Physical"}});
      return answer(res, 200, json{{"success", true}, {"addresses", addrs}, {"status", "success"}}.dump());
    }
    if (p == "/nzpost/legacy/api/details") {
      for (const auto& a : postal_)
        if (a[0] == get("dpid")) {
          // Without a comma the whole address becomes the first line.
          std::string line1 = a[1].substr(0, a[1].find(','));
          json d = {
              {"DPID", std::stoll(a[0])}, {"AddressLine1", line1},
              {"Postcode", a[2]},         {"Suburb", "Kelburn"},
              {"CityTown", "Wellington"}, {"Meshblock", a[3]},
              {"Deliverable", "Y"},       {"StreetNumber", 12},
              {"RoadName", "Queen"},      {"RoadTypeName", "Street"},
              {"ParcelId", 77},           {"NZGD2kCoord", {{"type", "Point"}, {"coordinates", {174.77, -41.29}}}}};
          return answer(res, 200, json{{"success", true}, {"details", {d}}}.dump());
        }
      // An unknown delivery point is reported in the body with status 200, unlike the 404 for an
      // unknown Auckland property.
      return answer(res, 200, R"({"success":false,"details":[]})");
    }
  }
  answer(res, 404, R"({"error":"not found"})");
}

}  // namespace addrfake
