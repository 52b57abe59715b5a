// The communications log's records: one entry as read, and the body of a new entry.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace model {

// One communications-log entry. The ids are empty when the entry has no such link. The record
// carries no visibility; TenantName and PropertyAddress are filled by the log page only.
struct CRMEntry {
  std::string ID, OwnerID, PropertyID, TenantID, TenancyID, EntryType, Body;
  std::chrono::system_clock::time_point LoggedAt, CreatedAt;
  std::string TenantName, PropertyAddress;
};

// A new entry: an absent member and null are the same (no value); an empty text is a value.
struct CreateCRMEntryRequest {
  std::optional<std::string> PropertyID, TenantID, TenancyID;
  std::string EntryType, Body;
  std::optional<std::string> LoggedAt;
  std::string Visibility;
};

}  // namespace model
