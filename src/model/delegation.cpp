// The delegation condition of the agent workspace.
#include "model/delegation.h"

#include <fmt/format.h>

#include "store/store.h"

namespace model {

// Builds the SQL condition for an agent's open delegation, wraps it in an EXISTS expression and
// runs that as a query. The aliases are pasted in as SQL text, so they must be names fixed in
// code; the agent's id travels as a bound parameter, with agentParam 1 written as $1.
std::string AgentDelegationSQL(std::string_view d, std::string_view p, int agentParam) {
  return fmt::format(
      "{0}.agent_owner_id = ${2}::uuid AND {0}.ended_at IS NULL AND {0}.property_id = {1}.id AND "
      "({1}.owner_id = {0}.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments dlg_a WHERE "
      "dlg_a.property_id = {1}.id AND dlg_a.pm_owner_id = {0}.granted_by AND dlg_a.ended_at IS NULL))",
      d, p, agentParam);
}

std::string LiveDelegationExistsSQL(int agentParam) {
  return "EXISTS (SELECT 1 FROM pm_property_agents d JOIN properties p ON p.id = d.property_id WHERE " +
         AgentDelegationSQL("d", "p", agentParam) + ")";
}

bool HasLiveDelegation(store::Querier& q, std::string_view agentID) {
  bool live = false;
  // A SELECT of EXISTS yields exactly one row, true or false, so having no delegation is not an
  // empty result.
  q.QueryRow("SELECT " + LiveDelegationExistsSQL(1), {std::string(agentID)}).Scan(live);
  return live;
}

}  // namespace model
