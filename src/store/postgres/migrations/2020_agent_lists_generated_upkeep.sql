-- The agent's lists (agent_listed_delegations, agent_listed_inspections) are kept by the upkeep
-- made from their registry entries (src/kept/kept.cpp) after the numbered migrations: each written
-- delegation works its row again, each assignment or property the rows of its property's
-- delegations, each listed delegation, property or inspection its inspection rows, whichever
-- manager's they are, past the owner policies as the functions they replace did. The triggers and
-- functions that kept them by hand go. The inspection rows of a property are found by their
-- property when it is written.
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_insert ON pm_property_agents;
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_update ON pm_property_agents;
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_delete ON pm_property_agents;
DROP TRIGGER IF EXISTS agent_listed_delegations_property_update ON properties;
DROP TRIGGER IF EXISTS agent_listed_delegations_property_delete ON properties;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_insert ON pm_property_assignments;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_update ON pm_property_assignments;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_delete ON pm_property_assignments;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_insert ON agent_listed_delegations;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_update ON agent_listed_delegations;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_delete ON agent_listed_delegations;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_insert ON inspections;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_update ON inspections;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_delete ON inspections;
DROP FUNCTION IF EXISTS agent_listed_delegations_on_delegation();
DROP FUNCTION IF EXISTS agent_listed_delegations_on_property();
DROP FUNCTION IF EXISTS agent_listed_delegations_on_assignment();
DROP FUNCTION IF EXISTS agent_listed_delegations_refresh(UUID[], UUID[]);
DROP FUNCTION IF EXISTS agent_listed_inspections_on_delegation();
DROP FUNCTION IF EXISTS agent_listed_inspections_on_inspection();
DROP FUNCTION IF EXISTS agent_listed_inspections_refresh(UUID[], UUID[]);

CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_property ON agent_listed_inspections (property_id);
