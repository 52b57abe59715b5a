// The instance's reference-data client: council data, suburb asking rents, authority rent
// snapshots and address suggestions from the cloud, kept as local copies in the instance's
// database. It calls the cloud only while the instance is linked, signing each call with the
// machine key.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "linz/client.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace shclient {

using Suggestion = linz::AddressSuggestion;

struct Client {
  std::string BaseURL;     // the cloud's base URL
  std::string MachineKey;  // the instance's 64-byte Ed25519 key, signs every call
  store::Store* DB = nullptr;
  std::function<bool()> IsLinked;  // whether the instance is linked to a cloud account
  std::chrono::milliseconds Timeout{20000};
  const runtime::Clock* Clock = nullptr;  // when a remembered miss ends; the system clock when null

  // Council and market data of a saved property, unless its cached council row is under 30 days old.
  void EnrichProperty(std::string_view propertyID, std::string_view address, std::string_view suburb,
                      std::string_view city, int bedrooms) const;
  // Every rent snapshot the cloud holds; held (ta, period, bedrooms) rows stay.
  void SeedSnapshots() const;
  // Suggestions for q: the local table's, and, when it gives fewer than ten and the instance is
  // linked, the cloud's ahead of them (no duplicates, at most ten). Cloud rows with an address id
  // are stored locally. Never throws.
  std::vector<Suggestion> SuggestAndCache(store::Store& db, std::string_view q) const;
  // The suburb's latest asking rents, stored locally when the cloud has them. A suburb and bedroom
  // count the cloud had nothing for (or could not be asked about) is not asked again for ten
  // minutes, so a form's hint does not wait on the cloud at every keystroke.
  void FetchMarketRent(std::string_view suburb, std::string_view city, int bedrooms) const;

  // One signed GET of path (with its query); the status and the body (at most 2 MiB).
  struct Answer {
    long status = 0;
    std::string body, error;
  };
  Answer get(const std::string& pathAndQuery) const;
  bool usable() const;

 private:
  struct Misses {
    std::mutex mu;
    std::unordered_map<std::string, runtime::TimePoint> until;  // key: lower-case suburb, bedrooms
  };
  std::shared_ptr<Misses> misses_ = std::make_shared<Misses>();
};

// The query of /api/sh/enrich, members in key order; address when withAddress.
std::string enrichQuery(bool withAddress, std::string_view address, std::string_view suburb, std::string_view city,
                        int bedrooms);

}  // namespace shclient
