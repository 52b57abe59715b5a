// The one statement fragment of a property manager's reach.
#include "handler/pm/reach.h"
#include "tenancy/console_counts.h"

#include <fmt/format.h>

namespace handler {

namespace {

// The two halves of the reach, each over the properties row {0} with the manager bound as ${1}: the
// manager's own property linked to a landlord contact or flagged managed; an open assignment of
// the property {2} to the manager.
constexpr std::string_view kOwnManaged =
    "{0}.owner_id = ${1}::uuid AND ({0}.landlord_contact_id IS NOT NULL OR {0}.is_pm_managed)";
constexpr std::string_view kOpenAssignment = "reach_a.pm_owner_id = ${1}::uuid AND reach_a.ended_at IS NULL";
// The assignments' table with that condition, for the halves that read it on its own.
const std::string& assigned() {
  static const std::string text = "pm_property_assignments reach_a WHERE " + std::string(kOpenAssignment);
  return text;
}

std::string half(std::string_view text, std::string_view alias, int param) {
  return fmt::format(fmt::runtime(text), alias, param);
}

}  // namespace

std::string pmReachSQL(std::string_view a, int param) {
  // An id list the planner reads once per statement (rather than a test per property row).
  return fmt::format(
      "{}.id IN (SELECT reach_p.id FROM properties reach_p WHERE {} UNION ALL SELECT reach_a.property_id FROM {})", a,
      half(kOwnManaged, "reach_p", param), half(assigned(), "", param));
}

std::string pmOpenAssignmentSQL(int param) { return half(kOpenAssignment, "", param); }

std::string pmReachEachSQL(std::string_view a, int param) {
  return fmt::format("(({}) OR EXISTS (SELECT 1 FROM {} AND reach_a.property_id = {}.id))", half(kOwnManaged, a, param),
                     half(assigned(), "", param), a);
}

std::string pmOwnReachCountSQL(int param) { return tenancy::ownManagedPropertyCountSQL(param); }

std::string pmReachRowsSQL(std::string_view select, std::string_view a, std::string_view joins, int param) {
  return fmt::format(
      "{0} FROM properties {1}{2} WHERE {3} UNION ALL {0} FROM pm_property_assignments reach_a JOIN properties {1} "
      "ON {1}.id = reach_a.property_id{2} WHERE {4}",
      select, a, joins, half(kOwnManaged, a, param), half(kOpenAssignment, "", param));
}

std::string pmReachRowsEachSQL(std::string_view select, std::string_view a, std::string_view filter,
                               std::string_view tail, int param) {
  return fmt::format("SELECT * FROM ({0} FROM properties {1} WHERE {2}{3}{4}) reach_own UNION ALL {5}", select, a,
                     half(kOwnManaged, a, param), filter, tail, pmAssignedRowsEachSQL(select, a, filter, tail, param));
}

std::string pmOwnManagedSQL(std::string_view a, int param) { return half(kOwnManaged, a, param); }

std::string pmAssignedRowsEachSQL(std::string_view select, std::string_view a, std::string_view filter,
                                  std::string_view tail, int param) {
  return fmt::format(
      "SELECT * FROM ({0} FROM pm_property_assignments reach_a JOIN properties {1} ON {1}.id = reach_a.property_id "
      "WHERE {2}{3}{4}) reach_assigned",
      select, a, half(kOpenAssignment, "", param), filter, tail);
}

}  // namespace handler
