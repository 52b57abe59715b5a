// The maintenance vocabularies' ranks.
#include "model/maintenance.h"

#include <array>

namespace model {

// The rank is the array index plus one, which leaves 0 free for unknown text; IsMaintenanceStatus
// relies on that by testing for a rank above 0.
int MaintenanceStatusRank(std::string_view status) {
  constexpr auto& kOrder = kMaintenanceStatuses;
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == status) return static_cast<int>(i) + 1;
  return 0;
}

int MaintenancePriorityRank(std::string_view priority) {
  constexpr auto& kOrder = kMaintenancePriorities;
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == priority) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace model
