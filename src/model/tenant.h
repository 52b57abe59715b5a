// The tenant record as the tenancy pages read it: one row of the tenants table, its column list
// and scanner.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace store {
class Row;
}

namespace model {

struct Tenant {
  std::string ID;
  std::string OwnerID;
  std::string FullName;
  std::optional<std::string> Email;
  std::optional<std::string> Phone;
  std::optional<std::string> DateOfBirth;
  std::optional<std::string> EmergencyContactName;
  std::optional<std::string> EmergencyContactPhone;
  std::optional<std::string> Notes;
  std::optional<std::chrono::system_clock::time_point> DeactivatedAt;
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
  bool EmailBounced = false;
  std::optional<std::string> EmailBounceReason;
};

// The 14 columns scanTenant reads, in order, qualified with "tenants.".
extern const std::string_view tenantColumns;

// Fills t from a row read with tenantColumns. Throws the store's errors unchanged.
void scanTenant(Tenant& t, store::Row& row);

}  // namespace model
