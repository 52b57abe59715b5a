// The council data registry, the Auckland council client and the shared outside GET.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <utf8proc.h>
#include <nlohmann/json.hpp>

#include "council/council.h"
#include "council/http.h"
#include "http/url.h"
#include "runtime/log.h"

namespace council {

using json = nlohmann::json;

// A deadline that has already passed is answered with status 0 and an error text, without sending
// anything. Callers can thus treat it like a failed connection and need one check for both.
cloudlink::HttpAnswer httpGet(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                              std::chrono::milliseconds timeout, linz::Deadline deadline) {
  // Forever is tested by itself, so no remaining time is computed from it. The cast cuts to whole
  // milliseconds: with 0.4 ms left the count is 0 and the call is given up.
  auto left = deadline == linz::Forever
                  ? timeout
                  : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return {0, "", "deadline passed", ""};
  cloudlink::HttpCall call;
  call.url = url;
  call.headers = headers;
  // The shorter limit wins: a time-out of 15 s with 4 s left to the deadline gives the call 4 s.
  call.timeout = std::min(timeout, left);
  // 4u << 20 is 4194304 bytes, or 4 MiB.
  call.maxBody = 4u << 20;
  return cloudlink::Do(call);
}

// Takes the pairs by value, so the sort leaves the caller's list alone. Pairs with equal keys are
// ordered by their values. For the Auckland search this puts pageSize before query.
std::string formEncodeSorted(std::vector<std::pair<std::string, std::string>> kv) {
  std::sort(kv.begin(), kv.end());
  std::string out;
  for (const auto& [k, v] : kv) out += (out.empty() ? "" : "&") + http::QueryEscape(k) + "=" + http::QueryEscape(v);
  return out;
}

namespace {

// Writes the time in UTC and drops fractions of a second. It rounds down and not toward zero, so a
// time before 1970 keeps its own day: half a second before the epoch becomes 1969-12-31T23:59:59Z.
std::string rfc3339(TimePoint t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto days = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss hms{secs - days};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

// Folds case over Unicode, so "WHANGĀREI" becomes "whangārei". Macrons stay: "ā" and "a" remain
// different letters, and a lookup that should accept both needs both spellings.
std::string foldCase(std::string_view s) {
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()),
                        &out, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD));
  // A negative count means an error, such as invalid UTF-8. The text is then returned unfolded,
  // and there is no buffer to free.
  if (n < 0) return std::string(s);
  std::string r(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  // utf8proc allocates the result with malloc and leaves it to the caller, hence free after the
  // copy.
  std::free(out);
  return r;
}

// Strips ASCII blanks only, so a no-break space stays. Text made up of blanks gives "", which
// callers test for as the empty case.
std::string registryTrimWS(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string ToJSON(const PropertyData& d) {
  // ordered_json keeps the members in the order they are added here, where the plain json type
  // would sort them by name.
  nlohmann::ordered_json o;
  if (d.CapitalValueCents) o["capital_value_cents"] = *d.CapitalValueCents;
  if (d.LandValueCents) o["land_value_cents"] = *d.LandValueCents;
  if (d.ImprovementValueCents) o["improvement_value_cents"] = *d.ImprovementValueCents;
  if (d.AnnualRatesCents) o["annual_rates_cents"] = *d.AnnualRatesCents;
  if (d.ValuationDate) o["valuation_date"] = rfc3339(*d.ValuationDate);
  if (d.LandAreaSqm) o["land_area_sqm"] = *d.LandAreaSqm;
  if (d.TitleNumber) o["title_number"] = *d.TitleNumber;
  if (d.LegalDescription) o["legal_description"] = *d.LegalDescription;
  if (d.LandUse) o["land_use"] = *d.LandUse;
  if (d.ValuationNumber) o["valuation_number"] = *d.ValuationNumber;
  if (d.FloorAreaSqm) o["floor_area_sqm"] = *d.FloorAreaSqm;
  if (d.TerritorialAuthority) o["territorial_authority"] = *d.TerritorialAuthority;
  if (d.Postcode) o["postcode"] = *d.Postcode;
  o["source"] = d.Source;
  // The replace handler puts U+FFFD in place of invalid UTF-8. With the default handler, one bad
  // byte in a council's text would make dump throw.
  return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- Auckland ----

std::int64_t parseDollarString(std::string_view in) {
  std::string s = registryTrimWS(in);
  if (s.empty()) return 0;
  // strtod alone would also take "inf", "nan" and hexadecimal numbers. The character check shuts
  // these out, along with "$" and commas, but lets exponents through: "1e3" gives 100000 cents.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // The end check refuses text that is a number only in part, such as "1-2", where strtod stops
  // after the 1. Zero and unreadable text give the same result, so callers cannot tell them apart.
  if (end != s.c_str() + s.size() || !std::isfinite(d) || d == 0) return 0;
  return std::llround(d * 100);
}

// Checks the types of the known members first and builds the record afterwards, so a reply of the
// wrong shape throws before any field is filled in.
PropertyData parseAucklandRate(std::string_view body) {
  // With exceptions turned off, broken JSON gives a discarded value. That is not an object either,
  // so the next line reports both cases as the same Error.
  json doc = json::parse(body, nullptr, false);
  if (!doc.is_object()) throw Error("council/auckland: rate decode: not a JSON object");
  static const char* members[] = {"valuationNumber",
                                  "capitalValue",
                                  "landValue",
                                  "valueOfImprovements",
                                  "recordOfTitle",
                                  "propertyCategory",
                                  "legalDescription",
                                  "localBoard",
                                  "landUseDescription",
                                  "totalFloorArea",
                                  "buildingSiteCoverage",
                                  "address",
                                  "streetName",
                                  "streetNumber",
                                  "suburbName",
                                  "tlaCode",
                                  "tlaDescription",
                                  "x",
                                  "y",
                                  "area",
                                  "areaUnits",
                                  "gst",
                                  "totalRates",
                                  "totalRatesInclCip",
                                  "city",
                                  "rateAccountKey"};
  // Members that the record never uses, such as "gst", are checked too: a number in one of them
  // refuses the whole reply. A missing or null member passes and is read as "" below.
  for (const char* m : members) {
    auto it = doc.find(m);
    if (it != doc.end() && !it->is_string() && !it->is_null())
      throw Error(std::string("council/auckland: rate decode: ") + m + " is not a text");
  }
  auto str = [&](const char* k) {
    auto it = doc.find(k);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  PropertyData d;
  d.Source = "auckland_council";
  // parseDollarString gives 0 for missing, zero and unreadable amounts, and the condition leaves
  // the field absent for all of them. "1250000" is stored as 125000000 cents, "0.00" not at all.
  if (auto c = parseDollarString(str("capitalValue"))) d.CapitalValueCents = c;
  if (auto c = parseDollarString(str("landValue"))) d.LandValueCents = c;
  if (auto c = parseDollarString(str("valueOfImprovements"))) d.ImprovementValueCents = c;
  if (auto c = parseDollarString(str("totalRatesInclCip"))) d.AnnualRatesCents = c;
  if (auto s = str("recordOfTitle"); !s.empty()) d.TitleNumber = s;
  if (auto s = str("legalDescription"); !s.empty()) d.LegalDescription = s;
  if (auto s = str("landUseDescription"); !s.empty()) d.LandUse = s;
  if (auto s = str("valuationNumber"); !s.empty()) d.ValuationNumber = s;
  // The postcode is taken from the city text: "Auckland 1010" gives "1010".
  if (auto pc = extractPostcode(str("city")); !pc.empty()) d.Postcode = pc;
  auto area = [&](const char* k) -> std::optional<double> {
    std::string s = str(k);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Only a whole, finite, positive number counts. For "x" strtod stops at the start and for "607
    // m2" after the digits, so both leave the area absent, while "607" gives 607.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
  };
  d.LandAreaSqm = area("area");
  d.FloorAreaSqm = area("totalFloorArea");
  return d;
}

// Works in two requests: the search finds the property's id, then the rate assessment is fetched
// with it. Both share one deadline, so a slow search leaves less time for the second. No match is
// an empty result, while a failed request or an undecodable reply throws Error.
std::optional<PropertyData> AucklandClient::Lookup(std::string_view address, Deadline deadline) {
  logging::Debug("council/auckland: lookup", {{"address", std::string(address)}});
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Accept", "application/json, text/plain, */*"},
      {"User-Agent",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36"},
      {"Referer", s_.Referer}};
  auto a = httpGet(s_.SearchURL + "?" + formEncodeSorted({{"pageSize", "10"}, {"query", std::string(address)}}),
                   headers, s_.Timeout, deadline);
  // Status 0 means there was no HTTP answer at all, which includes a deadline that passed before
  // the call.
  if (a.status == 0) throw Error("council/auckland: search http: " + a.error);
  if (a.status != 200) throw Error("council/auckland: search status " + std::to_string(a.status));
  json doc = json::parse(a.body, nullptr, false);
  if (!doc.is_object()) throw Error("council/auckland: search decode: not a JSON object");
  std::string lower(address);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string id, matched;
  bool found = false;
  auto items = doc.find("items");
  if (items != doc.end() && items->is_array()) {
    for (const auto& it : *items) {
      if (!it.is_object()) continue;
      // The contains test has to come first: on a const json object, operator[] with a missing key
      // is undefined behaviour, not null.
      std::string addr = it.contains("address") && it["address"].is_string() ? it["address"].get<std::string>() : "";
      std::string l = addr;
      for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // rfind with position 0 tests the start of the text only. "12 queen street" matches "12
      // queen street, auckland central" but not "120 queen street", which differs at the third
      // byte. The first match in the service's order wins. An empty address would match the first
      // item, which is why Enrich holds blank ones back.
      if (l.rfind(lower, 0) == 0) {
        id = it.contains("id") && it["id"].is_string() ? it["id"].get<std::string>() : "";
        matched = addr;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    logging::Debug("council/auckland: no search match", {{"address", std::string(address)}});
    return std::nullopt;
  }
  logging::Debug("council/auckland: found property", {{"id", id}, {"address", matched}});
  auto r = httpGet(s_.RateURL + "/" + id + "/rate-assessment", headers, s_.Timeout, deadline);
  if (r.status == 0) throw Error("council/auckland: rate http: " + r.error);
  if (r.status != 200) throw Error("council/auckland: rate status " + std::to_string(r.status));
  return parseAucklandRate(r.body);
}

// ---- the registry ----

std::string inferTA(std::string_view cityIn) {
  const std::string city = registryTrimWS(cityIn);
  if (city.empty()) return "";
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> m;
    auto add = [&](const char* ta, std::initializer_list<const char*> names) {
      // Only the searched name is folded, so the names listed below must already be in lower case
      // or they are never found. A name listed under two authorities would go to the later one.
      for (const char* n : names) m[n] = ta;
    };
    // Where the spelling with a macron and the plain one should both be found, each needs its own
    // entry, as with "kumeū" and "kumeu".
    add("Auckland", {"auckland",
                     "papakura",
                     "pukekohe",
                     "whangaparāoa",
                     "whangaraparāoa",
                     "whangaraparaoa",
                     "orewa",
                     "warkworth",
                     "waiheke island",
                     "silverdale",
                     "waiuku",
                     "kumeū",
                     "kumeu",
                     "helensville",
                     "wellsford",
                     "wainui",
                     "drury",
                     "snells beach",
                     "riverhead",
                     "takanini",
                     "dairy flat",
                     "clevedon",
                     "omaha",
                     "matakana",
                     "waimauku",
                     "great barrier island",
                     "great barrier island (aotea island)",
                     "kaukapakapa",
                     "clarks beach",
                     "glenbrook",
                     "whitford",
                     "piha",
                     "leigh",
                     "āwhitu",
                     "awhitu",
                     "muriwai",
                     "hunua",
                     "bombay",
                     "coatesville",
                     "south head",
                     "pollok",
                     "waitoki",
                     "algies bay",
                     "taupaki",
                     "point wells",
                     "kawakawa bay",
                     "ōrere point",
                     "orere point",
                     "te henga",
                     "bethells beach",
                     "kawau island",
                     "whangateau",
                     "tapora",
                     "big omaha",
                     "mangatāwhiri",
                     "mangatawhiri",
                     "red beach"});
    add("Wellington City", {"wellington", "mākara beach", "makara beach"});
    add("Christchurch City", {"christchurch", "lyttelton", "akaroa", "diamond harbour", "governors bay", "little river",
                              "french farm", "duvauchelle", "takamatua", "robinsons bay", "tai tapu", "le bons bay",
                              "pigeon bay", "little akaloa", "okains bay", "lansdowne"});
    add("Hamilton City", {"hamilton"});
    add("Tauranga City", {"tauranga"});
    add("Dunedin City", {"dunedin"});
    add("Upper Hutt City", {"upper hutt"});
    add("Palmerston North City", {"palmerston north"});
    add("Napier City", {"napier"});
    add("Nelson City", {"nelson"});
    add("Invercargill City", {"invercargill"});
    add("Porirua City", {"porirua"});
    add("Rotorua District", {"rotorua"});
    add("New Plymouth District", {"new plymouth"});
    add("Hastings District", {"hastings"});
    add("Stratford District", {"stratford"});
    add("Gore District", {"gore"});
    // An authority that has a layer must be spelled here exactly as the layer's Name, because
    // Enrich uses this text as the key into the map of councils.
    add("Hutt City", {"lower hutt", "petone", "eastbourne", "wainuiomata", "stokes valley"});
    add("Whangarei District", {"whangarei", "whangārei"});
    add("Kapiti Coast District", {"paraparaumu", "waikanae", "ōtaki", "paekakariki", "raumati beach", "raumati south"});
    add("Selwyn District", {"rolleston", "lincoln", "prebbleton", "west melton"});
    add("Waimakariri District", {"rangiora", "kaiapoi", "woodend", "pegasus"});
    add("South Taranaki District", {"hawera", "hāwera"});
    add("Timaru District", {"timaru", "temuka", "geraldine", "pleasant point"});
    add("Marlborough District", {"blenheim", "picton", "havelock", "renwick"});
    add("Kaipara District", {"dargaville", "mangawhai", "maungaturoto", "kaiwaka"});
    add("Whakatane District", {"whakatane", "ohope", "edgecumbe", "kawerau", "murupara"});
    add("Southland District", {"winton", "te anau", "riverton", "bluff", "edendale", "otautau", "lumsden"});
    return m;
  }();
  auto it = table.find(foldCase(city));
  return it == table.end() ? "" : it->second;
}

// Either argument is enough, so the city "Auckland" selects the Auckland source even if the
// building layer named another authority. Neither text is trimmed here; for a padded city it is
// inferTA that supplies the authority.
bool isAuckland(std::string_view authority, std::string_view city) {
  static const std::string a = "auckland";
  return foldCase(authority) == a || foldCase(city) == a;
}

// Settles the authority first, asks at most one source for the record, and falls back to the
// authority alone. A failing source is logged and then treated like one that found nothing.
std::optional<PropertyData> Registry::Enrich(std::string_view address, std::string_view suburb, std::string_view city,
                                             Deadline deadline) const {
  std::string ta;
  // The building layer is preferred because it can name the authority from the suburb too. If it
  // is absent, fails or finds nothing, ta stays empty and the city name decides.
  if (linz_) {
    try {
      if (auto b = linz_->LookupBuilding(suburb, city, deadline)) ta = b->TerritorialAuthority;
    } catch (const std::exception& e) {
      logging::Warn("council: LINZ building lookup failed",
                    {{"suburb", std::string(suburb)}, {"city", std::string(city)}, {"err", e.what()}});
    }
  }
  if (ta.empty()) ta = inferTA(city);
  // An empty address would match any record of a source: no source is asked for it.
  if (!registryTrimWS(address).empty()) {
    auto ask = [&](LookupClient& c, const char* failMsg, bool withTA) -> std::optional<PropertyData> {
      try {
        if (auto d = c.Lookup(address, deadline)) {
          // The authority settled above replaces whatever the source put in this field, so it
          // agrees with the choice of source.
          d->TerritorialAuthority = ta;
          return d;
        }
      } catch (const std::exception& e) {
        if (withTA) logging::Warn(failMsg, {{"ta", ta}, {"address", std::string(address)}, {"err", e.what()}});
        else logging::Warn(failMsg, {{"address", std::string(address)}, {"err", e.what()}});
      }
      return std::nullopt;
    };
    // The branches exclude each other. When a council's own layer finds nothing, the custom source
    // of the same authority is not tried, and the call drops to the authority-only record.
    if (isAuckland(ta, city)) {
      if (auckland_)
        if (auto d = ask(*auckland_, "council: Auckland lookup failed", false)) return d;
    } else if (auto it = councils_.find(ta); it != councils_.end()) {
      if (auto d = ask(*it->second, "council: lookup failed", true)) return d;
    } else if (auto c = custom_.find(ta); c != custom_.end()) {
      if (auto d = ask(*c->second, "council: custom lookup failed", true)) return d;
    }
  }
  // With no authority and no record there is nothing to tell, so the answer is empty and not a
  // record with a blank authority.
  if (ta.empty()) return std::nullopt;
  PropertyData d;
  d.TerritorialAuthority = ta;
  d.Source = "linz_buildings";
  return d;
}

// Splits the URL list, then builds one client for each table layer whose SourceKey has a URL. The
// map is keyed by the layer's Name, the form in which Enrich looks it up. A key in the list that
// fits no layer has no effect.
std::shared_ptr<Registry> NewRegistry(const RegistrySettings& s, std::shared_ptr<linz::Client> linz) {
  std::map<std::string, std::string> urls;
  std::string item;
  auto flush = [&] {
    std::string t = registryTrimWS(item);
    // Cleared before the early return, so that an item without "=" does not run into the next one.
    item.clear();
    size_t eq = t.find('=');
    if (eq == std::string::npos) return;
    // Splits at the first "=", so later ones stay in the URL: "a=b?c=d" gives key "a" and value
    // "b?c=d". If a key appears twice, the last one counts.
    urls[registryTrimWS(t.substr(0, eq))] = registryTrimWS(t.substr(eq + 1));
  };
  for (char c : s.LayerURLs) {
    // These characters end an item wherever they stand, so a URL in the list must not contain a
    // bare comma or semicolon.
    if (c == ',' || c == '\n' || c == ';') flush();
    else item += c;
  }
  // The last item usually has no separator after it and would be lost without this call.
  flush();
  std::map<std::string, std::shared_ptr<LookupClient>> councils;
  // The loop copies each config, because BaseURL is filled in below and the shared table must stay
  // unchanged.
  for (CouncilConfig c : councilConfigs()) {
    auto it = urls.find(c.SourceKey);
    if (it == urls.end() || it->second.empty()) {
      logging::Warn("council: layer has no URL, left out", {{"council", c.Name}, {"source", c.SourceKey}});
      continue;
    }
    c.BaseURL = it->second;
    councils[c.Name] = std::make_shared<GenericCouncilClient>(c, s.Timeout);
  }
  std::shared_ptr<LookupClient> auckland;
  // Both URLs are needed, since a lookup uses the search and then the rate service. Otherwise the
  // pointer stays null and Enrich answers Auckland addresses with the authority alone.
  if (!s.Auckland.SearchURL.empty() && !s.Auckland.RateURL.empty())
    auckland = std::make_shared<AucklandClient>(s.Auckland);
  // The custom map is empty here, so a registry built by this function never reaches the custom
  // branch of Enrich. Such sources can be passed to the Registry constructor directly.
  return std::make_shared<Registry>(auckland, std::move(councils),
                                    std::map<std::string, std::shared_ptr<LookupClient>>{}, std::move(linz));
}

}  // namespace council
