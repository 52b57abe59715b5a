-- The delegations the agent workspace lists, kept in the order its pages show them, so that the
-- home reads its page of 50 and its count, and the forms their first 40 properties, from an index
-- range of the agent instead of reading and sorting every delegation of the agent (200 on a large
-- portfolio). A row is kept for each open delegation whose property exists and is still in the
-- granting manager's reach (the manager owns it, or an open management assignment of the property
-- names the manager: the condition every agent statement carries), with the property's address
-- line and city it sorts by. Per-statement triggers work each changed delegation and property out
-- again from the rows themselves, so a write of any kind leaves the table as the condition reads it.
CREATE TABLE IF NOT EXISTS agent_listed_delegations (
    delegation_id  UUID NOT NULL PRIMARY KEY,
    agent_owner_id UUID NOT NULL,
    owner_id       UUID NOT NULL,
    property_id    UUID NOT NULL,
    address_line1  TEXT NOT NULL,
    city           TEXT NOT NULL
);

ALTER TABLE agent_listed_delegations ENABLE ROW LEVEL SECURITY;

ALTER TABLE agent_listed_delegations FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS agent_listed_delegations_owner ON agent_listed_delegations;

CREATE POLICY agent_listed_delegations_owner ON agent_listed_delegations
    USING (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid))
    WITH CHECK (owner_id = (SELECT NULLIF(current_setting('app.current_owner_id', true), '')::uuid));

DROP POLICY IF EXISTS agent_listed_delegations_admin ON agent_listed_delegations;

CREATE POLICY agent_listed_delegations_admin ON agent_listed_delegations
    USING ((SELECT current_setting('app.is_admin', true) = 'true'))
    WITH CHECK ((SELECT current_setting('app.is_admin', true) = 'true'));

-- The home's order (address, city, property) and the forms' (address, property).
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_home ON agent_listed_delegations
    (agent_owner_id, address_line1, city, property_id, delegation_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_choice ON agent_listed_delegations
    (agent_owner_id, address_line1, property_id, delegation_id);
CREATE INDEX IF NOT EXISTS idx_agent_listed_delegations_property ON agent_listed_delegations (property_id);

-- The rows of the given delegations and of every delegation of the given properties, worked out
-- again. A property's owner, its manager and the agent's manager write in three owners' scopes, so
-- the rows are read and written past the owner policies, and the setting is put back. A row that a
-- concurrent write of the same delegation has put back meanwhile is overwritten.
CREATE OR REPLACE FUNCTION agent_listed_delegations_refresh(dels UUID[], props UUID[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    admin TEXT;
BEGIN
    admin := current_setting('app.is_admin', true);
    PERFORM set_config('app.is_admin', 'true', true);
    DELETE FROM agent_listed_delegations k WHERE k.delegation_id = ANY (dels) OR k.property_id = ANY (props);
    INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
    SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
    FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
    WHERE (d.id = ANY (dels) OR d.property_id = ANY (props)) AND d.ended_at IS NULL
    AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a
        WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL))
    ON CONFLICT (delegation_id) DO UPDATE SET agent_owner_id = EXCLUDED.agent_owner_id, owner_id = EXCLUDED.owner_id,
        property_id = EXCLUDED.property_id, address_line1 = EXCLUDED.address_line1, city = EXCLUDED.city;
    PERFORM set_config('app.is_admin', COALESCE(admin, ''), true);
END
$$;

-- A delegation that comes, changes or goes: its own row.
CREATE OR REPLACE FUNCTION agent_listed_delegations_on_delegation() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    dels UUID[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(a.id) INTO dels FROM added a;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.id) INTO dels FROM removed r;
    ELSE
        SELECT array_agg(c.id) INTO dels FROM (SELECT a.id FROM added a UNION SELECT r.id FROM removed r) c;
    END IF;
    IF dels IS NOT NULL THEN
        PERFORM agent_listed_delegations_refresh(dels, '{}'::uuid[]);
    END IF;
    RETURN NULL;
END
$$;

-- A property that moves to another owner, is readdressed or goes: its delegations' rows (an
-- update that leaves the four columns as they were moves nothing). A property that comes has no
-- delegation yet: one is made only for a property in the manager's reach.
CREATE OR REPLACE FUNCTION agent_listed_delegations_on_property() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT array_agg(r.id) INTO props FROM removed r;
    ELSE
        SELECT array_agg(c.id) INTO props FROM (
            SELECT a.id FROM added a WHERE NOT EXISTS (SELECT 1 FROM removed r WHERE r.id = a.id
                AND r.owner_id IS NOT DISTINCT FROM a.owner_id AND r.address_line1 IS NOT DISTINCT FROM a.address_line1
                AND r.city IS NOT DISTINCT FROM a.city)
            UNION
            SELECT r.id FROM removed r WHERE NOT EXISTS (SELECT 1 FROM added a WHERE a.id = r.id)) c;
    END IF;
    IF props IS NOT NULL THEN
        PERFORM agent_listed_delegations_refresh('{}'::uuid[], props);
    END IF;
    RETURN NULL;
END
$$;

-- A management assignment that comes, ends, changes or goes: the rows of its property's
-- delegations (an assignment's end ends the reach of the agents its manager delegated to).
CREATE OR REPLACE FUNCTION agent_listed_delegations_on_assignment() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    props UUID[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(DISTINCT a.property_id) INTO props FROM added a;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(DISTINCT r.property_id) INTO props FROM removed r;
    ELSE
        SELECT array_agg(DISTINCT c.property_id) INTO props FROM (
            SELECT a.property_id FROM added a UNION ALL SELECT r.property_id FROM removed r) c;
    END IF;
    IF props IS NOT NULL THEN
        PERFORM agent_listed_delegations_refresh('{}'::uuid[], props);
    END IF;
    RETURN NULL;
END
$$;

-- The rows already there, read and written past the owner policies.
SELECT set_config('app.is_admin', 'true', true);

INSERT INTO agent_listed_delegations (delegation_id, agent_owner_id, owner_id, property_id, address_line1, city)
SELECT d.id, d.agent_owner_id, d.owner_id, d.property_id, p.address_line1, p.city
FROM pm_property_agents d JOIN properties p ON p.id = d.property_id
WHERE d.ended_at IS NULL AND (p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a
    WHERE a.property_id = p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL))
ON CONFLICT (delegation_id) DO NOTHING;

SELECT set_config('app.is_admin', 'false', true);

DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_insert ON pm_property_agents;
CREATE TRIGGER agent_listed_delegations_delegation_insert AFTER INSERT ON pm_property_agents
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_delegation();
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_update ON pm_property_agents;
CREATE TRIGGER agent_listed_delegations_delegation_update AFTER UPDATE ON pm_property_agents
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_delegation();
DROP TRIGGER IF EXISTS agent_listed_delegations_delegation_delete ON pm_property_agents;
CREATE TRIGGER agent_listed_delegations_delegation_delete AFTER DELETE ON pm_property_agents
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_delegation();

DROP TRIGGER IF EXISTS agent_listed_delegations_property_update ON properties;
CREATE TRIGGER agent_listed_delegations_property_update AFTER UPDATE ON properties
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_property();
DROP TRIGGER IF EXISTS agent_listed_delegations_property_delete ON properties;
CREATE TRIGGER agent_listed_delegations_property_delete AFTER DELETE ON properties
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_property();

DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_insert ON pm_property_assignments;
CREATE TRIGGER agent_listed_delegations_assignment_insert AFTER INSERT ON pm_property_assignments
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_assignment();
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_update ON pm_property_assignments;
CREATE TRIGGER agent_listed_delegations_assignment_update AFTER UPDATE ON pm_property_assignments
    REFERENCING OLD TABLE AS removed NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_assignment();
DROP TRIGGER IF EXISTS agent_listed_delegations_assignment_delete ON pm_property_assignments;
CREATE TRIGGER agent_listed_delegations_assignment_delete AFTER DELETE ON pm_property_assignments
    REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION agent_listed_delegations_on_assignment();
