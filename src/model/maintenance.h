// A maintenance request: a job at one of an owner's properties, optionally for a tenancy and
// assigned to a tradesperson, with its status and priority vocabularies and their ranks.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

struct MaintenanceRequest {
  std::string ID;
  std::string OwnerID;
  std::string PropertyID;
  std::optional<std::string> TenancyID;
  std::optional<std::string> AssignedTradieID;
  std::string Title;
  std::optional<std::string> Description;
  std::string Priority;
  std::string Status;
  std::optional<std::string> DueDate;  // "YYYY-MM-DD"
  std::optional<std::chrono::system_clock::time_point> CompletedAt;
  std::optional<std::int64_t> EstimatedCostCents;
  std::optional<std::int64_t> ActualCostCents;
  std::optional<std::string> Notes;
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
  // Display only, filled by the lists.
  std::string PropertyAddress;  // "address_line1, city"
  std::string TradieName;       // empty when none is assigned
  std::string TenantNames;      // the tenancy's tenants, ", "-joined
};

// The vocabularies in their standard order.
inline constexpr std::array<std::string_view, 5> kMaintenanceStatuses = {"reported", "assigned", "in_progress",
                                                                         "completed", "cancelled"};
inline constexpr std::array<std::string_view, 4> kMaintenancePriorities = {"urgent", "high", "normal", "low"};

// Ranks of the standard order: reported 1 .. cancelled 5, urgent 1 .. low 4; 0 outside the vocabulary.
int MaintenanceStatusRank(std::string_view status);
int MaintenancePriorityRank(std::string_view priority);
inline bool IsMaintenanceStatus(std::string_view s) { return MaintenanceStatusRank(s) > 0; }
inline bool IsMaintenancePriority(std::string_view p) { return MaintenancePriorityRank(p) > 0; }
// Open: neither completed nor cancelled.
inline bool MaintenanceIsOpen(std::string_view status) { return status != "completed" && status != "cancelled"; }

}  // namespace model
