-- The agent's lists (agent_listed_delegations, agent_listed_inspections) are kept by the upkeep
-- made from their registry entries (src/kept/kept.cpp) after the numbered migrations: each written
-- delegation works its row again, each assignment or property the rows of its property's
-- delegations, each listed delegation, property or inspection its inspection rows, whichever
-- manager's they are. The triggers that kept them by hand go. The inspection rows of a property are
-- found by their property when it is written.
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_insert;
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_update;
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_delete;
DROP TRIGGER IF EXISTS agent_listed_delegations_property_update;
DROP TRIGGER IF EXISTS agent_listed_delegations_property_delete;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_insert;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_update;
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_delete;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_insert;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_update;
DROP TRIGGER IF EXISTS agent_listed_inspections_delegation_delete;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_insert;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_update;
DROP TRIGGER IF EXISTS agent_listed_inspections_inspection_delete;

CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_property ON agent_listed_inspections (property_id);
