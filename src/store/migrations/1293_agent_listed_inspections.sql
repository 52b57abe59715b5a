-- The inspections the agent's inspection list shows, kept in its order (newest first, then by
-- address), so that the list reads its page and its count from an index range of the agent instead
-- of looking up the inspections of every listed delegation and sorting them all (200 delegations on
-- a large portfolio). A row is kept for each inspection of a listed delegation's property that
-- belongs to the property's owner, with the date and address line it sorts by. The triggers work
-- each changed delegation or inspection out again from the rows themselves.
CREATE TABLE IF NOT EXISTS agent_listed_inspections (
    inspection_id   TEXT NOT NULL,
    delegation_id   TEXT NOT NULL,
    agent_owner_id  TEXT NOT NULL,
    owner_id        TEXT NOT NULL,
    property_id     TEXT NOT NULL,
    inspection_date TEXT,
    address_line1   TEXT NOT NULL,
    PRIMARY KEY (inspection_id, delegation_id)
);
CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_list ON agent_listed_inspections
    (agent_owner_id, inspection_date DESC, address_line1, inspection_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_inspections_delegation ON agent_listed_inspections (delegation_id);

INSERT OR REPLACE INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
    inspection_date, address_line1)
SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
FROM agent_listed_delegations k JOIN properties p ON p.id = k.property_id
JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id;

-- A listed delegation that comes, changes or goes: its rows worked out again.
CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_delegation_insert
AFTER INSERT ON agent_listed_delegations
BEGIN
    DELETE FROM agent_listed_inspections WHERE delegation_id = NEW.delegation_id;
    INSERT OR REPLACE INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
        inspection_date, address_line1)
    SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
    FROM agent_listed_delegations k JOIN properties p ON p.id = k.property_id
    JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id WHERE k.delegation_id = NEW.delegation_id;
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_delegation_update
AFTER UPDATE ON agent_listed_delegations
BEGIN
    DELETE FROM agent_listed_inspections WHERE delegation_id IN (OLD.delegation_id, NEW.delegation_id);
    INSERT OR REPLACE INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
        inspection_date, address_line1)
    SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
    FROM agent_listed_delegations k JOIN properties p ON p.id = k.property_id
    JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id WHERE k.delegation_id = NEW.delegation_id;
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_delegation_delete
AFTER DELETE ON agent_listed_delegations
BEGIN
    DELETE FROM agent_listed_inspections WHERE delegation_id = OLD.delegation_id;
END;

-- An inspection that comes, moves, is redated or goes: its rows worked out again.
CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_inspection_insert
AFTER INSERT ON inspections
BEGIN
    INSERT OR REPLACE INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
        inspection_date, address_line1)
    SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
    FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id
    JOIN agent_listed_delegations k ON k.property_id = p.id WHERE i.id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_inspection_update
AFTER UPDATE OF id, property_id, owner_id, inspection_date ON inspections
BEGIN
    DELETE FROM agent_listed_inspections WHERE inspection_id IN (OLD.id, NEW.id);
    INSERT OR REPLACE INTO agent_listed_inspections (inspection_id, delegation_id, agent_owner_id, owner_id, property_id,
        inspection_date, address_line1)
    SELECT i.id, k.delegation_id, k.agent_owner_id, k.owner_id, k.property_id, i.inspection_date, k.address_line1
    FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id
    JOIN agent_listed_delegations k ON k.property_id = p.id WHERE i.id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS agent_listed_inspections_inspection_delete
AFTER DELETE ON inspections
BEGIN
    DELETE FROM agent_listed_inspections WHERE inspection_id = OLD.id;
END;
