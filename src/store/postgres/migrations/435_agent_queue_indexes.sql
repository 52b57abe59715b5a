-- The agent workspace reads every open delegation of the agent and, for each, the management
-- assignment that keeps the property in the granting manager's reach and the property's open
-- jobs. These indexes answer those reads from the index alone (the partial indexes carry the
-- column of their condition, so SQLite need not read the row to test it): the agent's open
-- delegations with their property and granting manager, the open assignments by property and
-- manager, a property with its owner and address, and a property's open jobs with the columns the
-- job queues show and sort by.

DROP INDEX IF EXISTS idx_pm_property_agents_agent;
CREATE INDEX IF NOT EXISTS idx_pm_property_agents_agent ON pm_property_agents
    (agent_owner_id, property_id, granted_by, ended_at) WHERE ended_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_pm_property_assignments_live ON pm_property_assignments
    (property_id, pm_owner_id, ended_at) WHERE ended_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_properties_id_owner_address ON properties (id, owner_id, address_line1, suburb, city);
CREATE INDEX IF NOT EXISTS idx_maintenance_open_property ON maintenance_requests
    (property_id, owner_id, priority, created_at, id, title, status) WHERE status NOT IN ('completed', 'cancelled');
