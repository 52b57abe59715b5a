// Council valuation and rating data of New Zealand addresses: the record the sources answer, the
// ArcGIS layer client with its built-in table of 19 council layers and value conversions, the
// Auckland council's property search and rate assessment, and the registry that settles an
// address's territorial authority and asks its source.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "linz/client.h"

namespace council {

using linz::Deadline;
using linz::Forever;
using TimePoint = std::chrono::system_clock::time_point;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PropertyData {
  std::optional<std::int64_t> CapitalValueCents;
  std::optional<std::int64_t> LandValueCents;
  std::optional<std::int64_t> ImprovementValueCents;
  std::optional<std::int64_t> AnnualRatesCents;
  std::optional<TimePoint> ValuationDate;
  std::optional<double> LandAreaSqm;
  std::optional<std::string> TitleNumber;
  std::optional<std::string> LegalDescription;
  std::optional<std::string> LandUse;
  std::optional<std::string> ValuationNumber;
  std::optional<double> FloorAreaSqm;
  std::optional<std::string> TerritorialAuthority;
  std::optional<std::string> Postcode;
  std::string Source;
};
// The record as a JSON object, absent fields left out, the date in RFC 3339.
std::string ToJSON(const PropertyData& d);

// ---- value conversions (an attribute's JSON text; "" for a missing attribute) ----
std::optional<double> toFloat64(const std::string& jsonValue);
std::int64_t dollarsToCents(const std::string& jsonValue);
std::string nonEmptyString(const std::string& jsonValue);
double parseLandArea(const std::string& jsonValue, std::string_view areaUnit);
double parseAreaLabel(const std::string& jsonValue);
std::optional<TimePoint> parseValuationDate(const std::string& jsonValue);
// The four-digit postcode ending the last line that has one (>= 0110), else "".
std::string extractPostcode(std::string_view address);

// ---- ArcGIS layers ----
struct CouncilConfig {
  std::string Name;
  std::string SourceKey;
  std::string BaseURL;
  std::string AddressField;
  std::vector<std::string> ExtraWhereFields;
  std::string OutFields;
  std::map<std::string, std::string> FieldMap;
  std::string AreaUnit;
};
// The 19 layers, without their URLs.
const std::vector<CouncilConfig>& councilConfigs();

// "3/15 Smith Street" -> "3 15 Smith Street" when the first "/" stands at byte 1 to 5.
std::string normalizeSlashUnit(std::string_view address);
// The last try of a unit address: "15%Smith Street", or "".
std::string fuzzyStreetNumber(std::string_view address);
// The where clause of one query on the layer.
std::string whereClause(const CouncilConfig& c, std::string_view address);

class LookupClient {
 public:
  virtual ~LookupClient() = default;
  // The record of the street address, nothing when the source has none. Throws Error.
  virtual std::optional<PropertyData> Lookup(std::string_view address, Deadline deadline) = 0;
};

class GenericCouncilClient : public LookupClient {
 public:
  GenericCouncilClient(CouncilConfig c, std::chrono::milliseconds timeout = std::chrono::seconds(15))
      : c_(std::move(c)), timeout_(timeout) {}
  std::optional<PropertyData> Lookup(std::string_view address, Deadline deadline) override;
  const CouncilConfig& config() const { return c_; }

 private:
  std::optional<PropertyData> lookupAddress(std::string_view address, Deadline deadline);
  CouncilConfig c_;
  std::chrono::milliseconds timeout_;
};

// The record of a rate assessment reply; throws Error("council/auckland: rate decode: ...").
PropertyData parseAucklandRate(std::string_view body);
// "1250000" -> 125000000; "", "0", "$1,250,000" and unreadable text -> 0.
std::int64_t parseDollarString(std::string_view s);

struct AucklandSettings {
  std::string SearchURL;
  std::string RateURL;
  std::string Referer;  // the council's property site, ending in "/"
  std::chrono::milliseconds Timeout{15000};
};
class AucklandClient : public LookupClient {
 public:
  explicit AucklandClient(AucklandSettings s) : s_(std::move(s)) {}
  std::optional<PropertyData> Lookup(std::string_view address, Deadline deadline) override;

 private:
  AucklandSettings s_;
};

// ---- the registry ----
std::string inferTA(std::string_view city);
bool isAuckland(std::string_view authority, std::string_view city);

class Registry {
 public:
  Registry(std::shared_ptr<LookupClient> auckland, std::map<std::string, std::shared_ptr<LookupClient>> councils,
           std::map<std::string, std::shared_ptr<LookupClient>> custom, std::shared_ptr<linz::Client> linz)
      : auckland_(std::move(auckland)),
        councils_(std::move(councils)),
        custom_(std::move(custom)),
        linz_(std::move(linz)) {}
  // The council record of the address, or the authority alone ("linz_buildings"), or nothing.
  // Never throws; an empty address asks no council source.
  std::optional<PropertyData> Enrich(std::string_view address, std::string_view suburb, std::string_view city,
                                     Deadline deadline = Forever) const;
  bool hasCouncil(const std::string& ta) const { return councils_.count(ta) > 0; }

 private:
  std::shared_ptr<LookupClient> auckland_;
  std::map<std::string, std::shared_ptr<LookupClient>> councils_;
  std::map<std::string, std::shared_ptr<LookupClient>> custom_;
  std::shared_ptr<linz::Client> linz_;
};

struct RegistrySettings {
  // "source_key=url" pairs separated by commas, newlines or semicolons: each layer's query URL.
  std::string LayerURLs;
  AucklandSettings Auckland;
  std::chrono::milliseconds Timeout{15000};
};
// The registry of every layer that has a URL; a layer without one is left out with one warning
// (its authority then gets the authority-only record).
std::shared_ptr<Registry> NewRegistry(const RegistrySettings& s, std::shared_ptr<linz::Client> linz);

}  // namespace council
