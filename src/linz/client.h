// The LINZ data service client: New Zealand street addresses from its web feature service (with a
// one-hour search cache) or from the local copy in linz_addresses, and the building layer that
// names the territorial authority of a suburb and town.
#pragma once
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {
class Store;
}

namespace linz {

// The latest moment an outside call may still run to; Forever means only the client's own time-out.
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline Forever = Deadline::max();

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AddressSuggestion {
  std::string FullAddress;
  std::string AddressLine1;
  std::string Suburb;
  std::string City;
  std::string Postcode;
  double Latitude = 0;
  double Longitude = 0;
  std::string TerritorialAuthority;
  std::int64_t AddressID = 0;
  std::int64_t DPID = 0;
};
// The JSON array of suggestions: the first five members always, the last five only when set.
std::string SuggestionsJSON(const std::vector<AddressSuggestion>& list);

struct BuildingInfo {
  std::string TerritorialAuthority;
  std::string BuildingUse;
  std::string SuburbLocality;
  std::string TownCity;
};

struct Settings {
  std::string APIKey;
  std::string BaseURL;  // the whole WFS endpoint of address searches; empty: the keyed form
  std::string RootURL = "https://data.linz.govt.nz";  // scheme and host of the data service
  std::string TypePrefix = "data.linz.govt.nz";       // namespace prefix of the layer type names
  std::chrono::milliseconds Timeout{10000};
};

// The CQL text of a query value: quotes doubled, "\" before each "%" and "_".
std::string EscapeCQL(std::string_view s);

class Client {
 public:
  explicit Client(Settings s);

  // The address layer's ten best matches, answered from the cache for an hour. Throws Error.
  std::vector<AddressSuggestion> Search(std::string_view q, Deadline deadline = Forever);
  // The building layer's first building of the suburb and town: its authority and use. Nothing
  // when both are blank or no building matches. Throws Error.
  std::optional<BuildingInfo> LookupBuilding(std::string_view suburb, std::string_view city,
                                             Deadline deadline = Forever);

  std::string wfsURL() const;
  // Number of queries the cache holds (at most kCacheSize).
  size_t cacheSize() const;
  static constexpr size_t kCacheSize = 200;

 private:
  struct Entry {
    std::vector<AddressSuggestion> results;
    std::chrono::steady_clock::time_point expires;
    std::list<std::string>::iterator pos;
  };
  std::optional<std::vector<AddressSuggestion>> cacheGet(const std::string& key);
  void cacheSet(const std::string& key, std::vector<AddressSuggestion> list);
  std::string keyedURL() const;

  Settings s_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> order_;  // least recently used first
};

// The cache key of a query: trimmed, lower case.
std::string normalizeKey(std::string_view q);

// Up to ten rows of linz_addresses whose full_address contains q (case ignored; "%" and "_" act as
// wildcards), by full_address. A NULL coordinate reads as 0. Throws on a failed query.
std::vector<AddressSuggestion> SearchLocal(store::Store& db, std::string_view q);
// Whether linz_addresses holds any row; false when the query fails.
bool HasLocalAddresses(store::Store& db);

}  // namespace linz
