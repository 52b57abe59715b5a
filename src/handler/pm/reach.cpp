// The one statement fragment of a property manager's reach.
#include "handler/pm/reach.h"

#include <fmt/format.h>

namespace handler {

std::string pmReachSQL(std::string_view a, int param) {
  return fmt::format(
      "(({0}.owner_id = ${1}::uuid AND ({0}.landlord_contact_id IS NOT NULL OR {0}.is_pm_managed)) OR EXISTS (SELECT 1 "
      "FROM pm_property_assignments pma_reach WHERE pma_reach.property_id = {0}.id AND pma_reach.pm_owner_id = ${1}::uuid "
      "AND pma_reach.ended_at IS NULL))",
      a, param);
}

}  // namespace handler
