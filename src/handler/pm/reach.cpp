// The one statement fragment of a property manager's reach.
#include "handler/pm/reach.h"

#include <fmt/format.h>

namespace handler {

std::string pmReachSQL(std::string_view a, int param) {
  // An id list the planner reads once per statement (rather than a test per property row).
  return fmt::format(
      "{0}.id IN (SELECT reach_p.id FROM properties reach_p WHERE reach_p.owner_id = ${1}::uuid AND "
      "(reach_p.landlord_contact_id IS NOT NULL OR reach_p.is_pm_managed) UNION ALL SELECT reach_a.property_id FROM "
      "pm_property_assignments reach_a WHERE reach_a.pm_owner_id = ${1}::uuid AND reach_a.ended_at IS NULL)",
      a, param);
}

}  // namespace handler
