-- The delegations the agent workspace lists, kept in the order its pages show them, so that the
-- home reads its page of 50 and its count, and the forms their first 40 properties, from an index
-- range of the agent instead of reading and sorting every delegation of the agent (200 on a large
-- portfolio). A row is kept for each open delegation whose property exists and is still in the
-- granting manager's reach (the manager owns it, or an open management assignment of the property
-- names the manager: the condition every agent statement carries), with the property's address
-- line and city it sorts by. The triggers work each changed delegation or property out again from
-- the rows themselves, so a write of any kind leaves the table as the condition reads it.
CREATE TABLE IF NOT EXISTS agent_listed_delegations (
    delegation_id  TEXT NOT NULL PRIMARY KEY,
    agent_owner_id TEXT NOT NULL,
    owner_id       TEXT NOT NULL,
    property_id    TEXT NOT NULL,
    address_line1  TEXT NOT NULL,
    city           TEXT NOT NULL
);
-- The home's order (address, city, property) and the forms' (address, property).
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_home ON agent_listed_delegations
    (agent_owner_id, address_line1, city, property_id, delegation_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_choice ON agent_listed_delegations
    (agent_owner_id, address_line1, property_id, delegation_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_property ON agent_listed_delegations (property_id);

INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
WHERE d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a
    WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));

-- A delegation that comes, changes or goes: its own row worked out again.
CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_delegation_insert
AFTER INSERT ON pm_property_agents
BEGIN
    DELETE FROM agent_listed_delegations WHERE delegation_id = NEW.id;
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.id = NEW.id AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a
        WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_delegation_update
AFTER UPDATE OF id, property_id, agent_owner_id, granted_by, owner_id, ended_at ON pm_property_agents
BEGIN
    DELETE FROM agent_listed_delegations WHERE delegation_id IN (OLD.id, NEW.id);
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.id = NEW.id AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a
        WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_delegation_delete
AFTER DELETE ON pm_property_agents
BEGIN
    DELETE FROM agent_listed_delegations WHERE delegation_id = OLD.id;
END;

-- A property that moves to another owner, is readdressed or goes: the rows of its delegations
-- worked out again. A property that comes has no delegation yet: one is made only for a property
-- in the manager's reach.
CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_property_update
AFTER UPDATE OF id, owner_id, address_line1, city ON properties
WHEN OLD.id IS NOT NEW.id OR OLD.owner_id IS NOT NEW.owner_id OR OLD.address_line1 IS NOT NEW.address_line1
    OR OLD.city IS NOT NEW.city
BEGIN
    DELETE FROM agent_listed_delegations WHERE property_id IN (OLD.id, NEW.id);
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.property_id IN (OLD.id, NEW.id) AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1
        FROM pm_property_assignments a WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_property_delete
AFTER DELETE ON properties
BEGIN
    DELETE FROM agent_listed_delegations WHERE property_id = OLD.id;
END;

-- A management assignment that comes, ends, changes or goes: the rows of its property's
-- delegations worked out again (an assignment's end ends the reach of the agents its manager
-- delegated to).
CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_assignment_insert
AFTER INSERT ON pm_property_assignments
BEGIN
    DELETE FROM agent_listed_delegations WHERE property_id = NEW.property_id;
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.property_id = NEW.property_id AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1
        FROM pm_property_assignments a WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_assignment_update
AFTER UPDATE OF property_id, pm_owner_id, ended_at ON pm_property_assignments
BEGIN
    DELETE FROM agent_listed_delegations WHERE property_id IN (OLD.property_id, NEW.property_id);
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.property_id IN (OLD.property_id, NEW.property_id) AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS
        (SELECT 1 FROM pm_property_assignments a WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_delegations_assignment_delete
AFTER DELETE ON pm_property_assignments
BEGIN
    DELETE FROM agent_listed_delegations WHERE property_id = OLD.property_id;
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE d.property_id = OLD.property_id AND d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1
        FROM pm_property_assignments a WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL));
END;
