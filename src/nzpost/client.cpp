// The postal service's address tools client.
#include "nzpost/client.h"

#include <nlohmann/json.hpp>

#include "council/http.h"
#include "http/url.h"

namespace nzpost {

using json = nlohmann::json;

// The paths added later begin with "/", so trailing slashes are dropped here to keep the joined
// URLs from having two. An empty setting stays empty.
Client::Client(Settings s) : s_(std::move(s)) {
  while (!s_.APIRoot.empty() && s_.APIRoot.back() == '/') s_.APIRoot.pop_back();
  while (!s_.Site.empty() && s_.Site.back() == '/') s_.Site.pop_back();
}

// Returns the body of a 200 answer only. Status 0 carries the transport's own error text instead
// of an HTTP code; both failures leave as Error, to which Suggest and Details add their prefix.
std::string Client::doGet(const std::string& url, linz::Deadline deadline) const {
  auto a =
      council::httpGet(url, {{"Accept", "application/json"}, {"Referer", s_.Site + "/tools/address-postcode-finder"}},
                       s_.Timeout, deadline);
  if (a.status == 0) throw Error(a.error);
  if (a.status != 200) throw Error("HTTP " + std::to_string(a.status));
  return a.body;
}

std::vector<SuggestResult> Client::Suggest(std::string_view q, int max, linz::Deadline deadline) const {
  // Zero or a negative max asks for 10. The limit is only sent to the service: the reply isn't cut
  // to it below.
  const int count = max > 0 ? max : 10;
  std::string body;
  try {
    body = doGet(s_.APIRoot + "/legacy/api/suggest?q=" + http::QueryEscape(q) + "&MaxData=max:" + std::to_string(count),
                 deadline);
  } catch (const Error& e) {
    throw Error(std::string("nzpost suggest: ") + e.what());
  }
  // With exceptions off, a malformed body gives a discarded value, which is not an object, so bad
  // JSON and JSON of another kind end in the same Error.
  json doc = json::parse(body, nullptr, false);
  if (!doc.is_object()) throw Error("nzpost suggest: parse: not a JSON object");
  if (!doc.value("success", false)) throw Error("nzpost suggest: API returned success=false");
  std::vector<SuggestResult> out;
  // A reply without "addresses" gives an empty list, not an error. Entries that aren't objects are
  // passed over, and a field that is missing or of another type keeps its default, so one odd
  // entry doesn't lose the rest.
  for (const auto& a : doc.value("addresses", json::array())) {
    if (!a.is_object()) continue;
    SuggestResult r;
    if (a.contains("DPID") && a["DPID"].is_number()) r.DPID = a["DPID"].get<std::int64_t>();
    if (a.contains("FullAddress") && a["FullAddress"].is_string()) r.FullAddress = a["FullAddress"].get<std::string>();
    if (a.contains("SourceDesc") && a["SourceDesc"].is_string()) r.SourceDesc = a["SourceDesc"].get<std::string>();
    out.push_back(std::move(r));
  }
  return out;
}

AddressDetail Client::Details(std::int64_t dpid, linz::Deadline deadline) const {
  std::string body;
  try {
    body = doGet(s_.APIRoot + "/legacy/api/details?dpid=" + std::to_string(dpid), deadline);
  } catch (const Error& e) {
    throw Error(std::string("nzpost details: ") + e.what());
  }
  json doc = json::parse(body, nullptr, false);
  if (!doc.is_object()) throw Error("nzpost details: parse: not a JSON object");
  auto details = doc.value("details", json::array());
  // The order of the tests matters: the first element is looked at only once details is known to
  // be a non-empty array.
  if (!doc.value("success", false) || !details.is_array() || details.empty() || !details[0].is_object())
    throw Error("nzpost details: no results for DPID " + std::to_string(dpid));
  const json& d = details[0];
  // These two readers make absent fields harmless: text becomes "" and a number 0, so a caller
  // can't tell a missing number from a real 0.
  auto s = [&](const char* k) { return d.contains(k) && d[k].is_string() ? d[k].get<std::string>() : std::string(); };
  auto n = [&](const char* k) {
    return d.contains(k) && d[k].is_number() ? d[k].get<std::int64_t>() : std::int64_t{0};
  };
  AddressDetail r;
  // Taken from the reply, not from the dpid asked for, so it is 0 when the reply leaves it out.
  r.DPID = n("DPID");
  r.AddressLine1 = s("AddressLine1");
  r.AddressLine2 = s("AddressLine2");
  r.AddressLine3 = s("AddressLine3");
  r.Postcode = s("Postcode");
  r.StreetNumber = n("StreetNumber");
  r.StreetAlpha = s("StreetAlpha");
  r.RoadName = s("RoadName");
  r.RoadTypeName = s("RoadTypeName");
  r.RoadSuffixName = s("RoadSuffixName");
  r.UnitType = s("UnitType");
  r.UnitValue = s("UnitValue");
  r.Floor = s("Floor");
  r.Suburb = s("Suburb");
  r.CityTown = s("CityTown");
  r.MailTown = s("MailTown");
  r.Meshblock = s("Meshblock");
  // The service's key is spelt "ParcelId", unlike the field; the lookup is case-sensitive.
  r.ParcelID = n("ParcelId");
  r.Deliverable = s("Deliverable");
  r.Physical = s("Physical");
  r.SourceDesc = s("SourceDesc");
  r.RuralDelivery = s("RuralDelivery");
  // The coordinates keep the reply's order. The list stays empty without them, and is shorter when
  // an element isn't a number, so check its size before indexing.
  if (auto c = d.find("NZGD2kCoord"); c != d.end() && c->is_object()) {
    if (auto cs = c->find("coordinates"); cs != c->end() && cs->is_array())
      for (const auto& v : *cs)
        if (v.is_number()) r.NZGD2kCoord.push_back(v.get<double>());
  }
  return r;
}

}  // namespace nzpost
