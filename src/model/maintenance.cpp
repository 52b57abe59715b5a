// The maintenance vocabularies' ranks.
#include "model/maintenance.h"

#include <array>

namespace model {

int MaintenanceStatusRank(std::string_view status) {
  static constexpr std::array<std::string_view, 5> kOrder = {"reported", "assigned", "in_progress", "completed",
                                                             "cancelled"};
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == status) return static_cast<int>(i) + 1;
  return 0;
}

int MaintenancePriorityRank(std::string_view priority) {
  static constexpr std::array<std::string_view, 4> kOrder = {"urgent", "high", "normal", "low"};
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == priority) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace model
