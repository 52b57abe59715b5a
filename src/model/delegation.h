// A property manager's delegation of a property to an agent (pm_property_agents): the one condition
// every agent statement carries, so that reach is decided in SQL on every request.
#pragma once
#include <string>
#include <string_view>

namespace store {
class Querier;
}

namespace model {

// SQL condition over the delegation row under `d` and the properties row under `p`: the delegation
// is open, names the agent bound as $agentParam, is of that property, and the property is still in
// the granting manager's reach (the manager owns it, or an open management assignment of the
// property names the manager). Revoking the manager's assignment thus ends the agent's reach at
// once, without touching the delegation row. Reads idx_pm_property_agents_agent.
std::string AgentDelegationSQL(std::string_view d, std::string_view p, int agentParam);

// The condition HasLiveDelegation tests, for the account in parameter $agentParam, as one
// expression (EXISTS ...) for a statement that reads more beside it; an admin scope's.
std::string LiveDelegationExistsSQL(int agentParam);

// Whether the account holds at least one delegation that passes AgentDelegationSQL (the sidebar's
// agent section). Throws the store's errors.
bool HasLiveDelegation(store::Querier& q, std::string_view agentID);

}  // namespace model
