// A contractor of the address book: a tradesperson or supplier with contact details, GST status
// and the owner's properties it serves.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct Tradie {
  std::string ID;
  std::string OwnerID;
  std::string ContactType;  // a built-in word of TradieTypes or a custom type of 1 to 30 characters
  std::optional<std::string> CompanyName;
  std::string FullName;
  std::optional<std::string> Email;
  std::optional<std::string> Phone;
  std::optional<std::string> Website;
  std::optional<std::string> Address;
  std::optional<std::string> GSTNumber;
  bool GSTRegistered = false;
  std::optional<std::string> Notes;
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
  std::vector<std::string> PropertyIDs;        // the linked properties
  std::vector<std::string> PropertyAddresses;  // their labels, in the same order
};

// The ten built-in contact types, stored as these words.
inline constexpr std::string_view kTradieTypes[] = {"Plumber",          "Electrician",      "Exterminator", "Handyman",
                                                    "Building Manager", "Property Manager", "Locksmith",    "Painter",
                                                    "Roofer",           "Gardener"};
inline bool isPresetType(std::string_view type) {
  for (auto t : kTradieTypes)
    if (t == type) return true;
  return false;
}

}  // namespace model
